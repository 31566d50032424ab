#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// Text helpers with the platform's semantics. Positions count from 1 where the system counts from
// 1 (Pos, Copy); 0 means "not found".
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// ASCII upper/lower case; other bytes (UTF-8 sequences) are left as they are.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Equal without regard to ASCII case. Names mostly come in the case they are kept in, and most
// names compared have another length: both are answered here without a call.
bool SameTextFolded(std::string_view a, std::string_view b);  // a.size() == b.size()
inline bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a == b || SameTextFolded(a, b));
}
// Orders texts as their upper-case forms would be ordered, without building them: a map keyed by
// upper-case names can be searched with a name in any case.
struct TextLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
// Hash and equality of texts as their upper-case forms: an unordered map keyed by names finds a
// name given in any case, without building its upper-case copy.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const;
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};
// Empty or only blanks.
bool EmptyString(std::string_view s);
// 1-based position of needle in haystack, 0 when absent.
size_t Pos(std::string_view needle, std::string_view haystack);
// Copy(s, index, count): index counts from 1; out-of-range parts are cut, never an error.
std::string Copy(std::string_view s, long index, long count);
// CopyChars: Copy counting UTF-8 characters instead of bytes. Columns are declared in characters,
// and a cut inside a multi-byte letter leaves a byte that is no text: PostgreSQL refuses it, SQLite
// stores it broken. A letter is never split.
std::string CopyChars(std::string_view s, long index, long count);
std::vector<std::string> Split(std::string_view s, char separator);
std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// The logs are written in the system's 8-bit code page (Windows-1252). Characters outside it
// become '?'. Invalid UTF-8 bytes also become '?'.
std::string Utf8ToCp1252(std::string_view utf8);
// The same, appended to `out`.
void AppendUtf8AsCp1252(std::string& out, std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view cp1252);

}  // namespace zel
