/*
 * Text helpers following the platform's conventions: trimming of any byte at or below a space,
 * ASCII-only case mapping, 1-based Pos and Copy, a character-counting copy for UTF-8, splitting,
 * replacement, and conversion between UTF-8 and Windows-1252. TextLess, TextHash and SameText all
 * fold case with the same ASCII upper(), so they agree on which names are equal. Both conversions
 * share the kCp1252High table: bytes 0x80..0x9F go through it, and every other byte stands for the
 * code point of the same value.
 */
#include "core/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace zel {
namespace {

// The cast to unsigned keeps bytes 0x80 and up from counting as blanks, so the UTF-8 letters at
// the ends of a text survive trimming.
bool blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Code points of Windows-1252 bytes 0x80..0x9F; 0 where the byte is undefined.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int cp1252_byte(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (size_t i = 0; i < kCp1252High.size(); ++i) {
    // Undefined slots hold 0, and the cp != 0 test keeps them from matching.
    if (kCp1252High[i] == cp && cp != 0) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// Writes at most three bytes. Its callers pass only byte values or table entries, all below
// 0x10000.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && blank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && blank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

// Both ends are trimmed with the same rule, so "\t x \n" gives "x".
std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

namespace {
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

// Columns and parameters are looked up by name for every value read or bound: these two compare
// in place instead of building upper-case copies.
bool SameTextFolded(std::string_view a, std::string_view b) {
  // Reads b at every index of a, so it needs a.size() == b.size(); SameText checks that before
  // calling.
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool TextLess::operator()(std::string_view a, std::string_view b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The letters are folded to upper case before the unsigned comparison, so '_' (0x5F) sorts
    // after every letter: "a_" comes after "ab".
    const auto x = static_cast<unsigned char>(upper(a[i]));
    const auto y = static_cast<unsigned char>(upper(b[i]));
    if (x != y) return x < y;
  }
  // On a common prefix the shorter text comes first: "ab" before "ABC".
  return a.size() < b.size();
}

size_t TextHash::operator()(std::string_view s) const {
  // Texts equal without regard to case differ only in bit 5 of their letters, so the hash leaves
  // that bit out of every byte; eight bytes are taken at a time.
  constexpr uint64_t kNoCaseBit = 0xDFDFDFDFDFDFDFDFull;
  // The length is mixed into the seed because the tail is zero-filled: without it, "a" and "a\0"
  // would hash alike.
  uint64_t h = 14695981039346656037ull ^ s.size();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t chunk;
    // memcpy reads eight bytes from any position without an alignment requirement.
    std::memcpy(&chunk, s.data() + i, 8);
    // Clearing bit 5 also merges some non-letter pairs such as '@' and '`'. They only collide in
    // the hash, and TextEqual still tells them apart.
    h = (h ^ (chunk & kNoCaseBit)) * 1099511628211ull;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  if (i < s.size()) std::memcpy(&tail, s.data() + i, s.size() - i);
  h = (h ^ (tail & kNoCaseBit)) * 1099511628211ull;
  h ^= h >> 32;
  return static_cast<size_t>(h);
}

// Only ' ' counts as blank here, unlike Trim: "\t" is not empty, while "" is.
bool EmptyString(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

size_t Pos(std::string_view needle, std::string_view haystack) {
  if (needle.empty()) return 0;
  size_t p = haystack.find(needle);
  // Pos("lo", "hello") finds offset 3 and answers 4.
  return p == std::string_view::npos ? 0 : p + 1;
}

std::string Copy(std::string_view s, long index, long count) {
  // The index is clamped but the count is not shortened: Copy("abcdef", 0, 3) is "abc". substr
  // cuts an overlong count: Copy("abc", 2, 10) is "bc".
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<size_t>(index) > s.size()) return "";
  return std::string(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

namespace {
// The position after the character that starts at i: its continuation bytes go with it.
size_t next_char(std::string_view s, size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}
}  // namespace

std::string CopyChars(std::string_view s, long index, long count) {
  if (index < 1) index = 1;
  if (count <= 0) return "";
  size_t begin = 0;
  // Skips index - 1 characters, stopping at the end, so an index past the end gives "".
  // CopyChars("ação", 2, 2) skips 'a' and takes the two-byte 'ç' and 'ã', giving "çã".
  for (long skipped = 1; skipped < index && begin < s.size(); ++skipped) {
    begin = next_char(s, begin);
  }
  size_t end = begin;
  for (long taken = 0; taken < count && end < s.size(); ++taken) end = next_char(s, end);
  return std::string(s.substr(begin, end - begin));
}

// n separators always give n + 1 parts: "a,,b" gives "a", "", "b", and "" gives one empty part.
std::vector<std::string> Split(std::string_view s, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(separator, start);
    if (p == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position without advancing, so the text is returned as
  // it is.
  if (from.empty()) return std::string(s);
  std::string r;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(from, start);
    if (p == std::string_view::npos) break;
    r.append(s.substr(start, p - start));
    r.append(to);
    // The search resumes after each match, so inserted text is never scanned again: replacing "a"
    // with "aa" in "aa" gives "aaaa".
    start = p + from.size();
  }
  r.append(s.substr(start));
  return r;
}

std::string Utf8ToCp1252(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  AppendUtf8AsCp1252(out, in);
  return out;
}

void AppendUtf8AsCp1252(std::string& out, std::string_view in) {
  size_t i = 0;
  while (i < in.size()) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {  // log lines are mostly ASCII: copy the run at once
      size_t end = i + 1;
      while (end < in.size() && static_cast<unsigned char>(in[end]) < 0x80) ++end;
      out.append(in.substr(i, end - i));
      i = end;
      continue;
    }
    uint32_t cp = 0;
    size_t len = 0;
    // The lead byte's high bits give the sequence length (2, 3 or 4) and its low bits start the
    // code point.
    if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4;
    } else {
      // A stray continuation byte or a byte 0xF8 and above becomes one '?', and only that byte is
      // used up.
      out += '?';
      ++i;
      continue;
    }
    bool ok = i + len <= in.size();
    for (size_t k = 1; ok && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // A truncated sequence, or one broken by a byte that is not a continuation byte, yields one
    // '?' for the lead byte, and decoding resumes at the byte after it.
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    // "€" (E2 82 AC) gives 0x20AC, which becomes 0x80. Four-byte code points are never in the
    // table and become '?'.
    const int b = cp1252_byte(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
    i += len;
  }
}

std::string Cp1252ToUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (char ch : in) {
    const unsigned char c = static_cast<unsigned char>(ch);
    uint32_t cp = c;
    // Undefined table slots hold 0, so their bytes become '?'.
    if (c >= 0x80 && c < 0xA0) cp = kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : '?';
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace zel
