/*
 * Rewrites :NAME parameters into numbered placeholders in one pass. scan copies the text through,
 * taking quoted runs, comments, dollar-quoted bodies and '::' whole. It hands each parameter name,
 * upper-cased, to a callback whose returned text replaces it. rewrite_named_parameters numbers the
 * distinct names; parameter_names keeps only the names.
 */
#include "db/named_parameters.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"

namespace zel::db {
namespace {

bool name_start(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Index just past a quoted run opened at `i` by `quote`; a doubled quote is an escaped one.
size_t skip_quoted(const std::string& s, size_t i, char quote) {
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != quote) continue;
    // A doubled quote counts as escaped: in 'it''s' the pair is stepped over and the run ends
    // after the last quote. An unclosed run reaches the end of the text.
    if (j + 1 < s.size() && s[j + 1] == quote) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return s.size();
}

// A PostgreSQL dollar-quoted body ($$…$$ or $tag$…$tag$) opened at `i`; npos when `i` does not
// open one (a $1 placeholder or a plain dollar sign).
size_t skip_dollar_quoted(const std::string& s, size_t i) {
  // '$' followed by a digit is a positional placeholder such as $1, not a tag.
  if (i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))
    return std::string::npos;
  size_t j = i + 1;
  while (j < s.size() && name_char(s[j])) ++j;
  // The tag is '$', name characters, then '$', as in $fn$ or $$.
  if (j >= s.size() || s[j] != '$') return std::string::npos;
  const std::string tag = s.substr(i, j - i + 1);
  // The body ends after the next copy of the same tag. An unclosed body runs to the end of the
  // text.
  const size_t end = s.find(tag, j + 1);
  return end == std::string::npos ? s.size() : end + tag.size();
}

template <typename OnParam>
std::string scan(const std::string& sql, OnParam on_param) {
  std::string out;
  out.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    size_t end = i;
    if (c == '\'' || c == '"') {
      end = skip_quoted(sql, i, c);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      end = sql.find('\n', i);
      if (end == std::string::npos) end = sql.size();
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      end = sql.find("*/", i + 2);
      end = end == std::string::npos ? sql.size() : end + 2;
    } else if (c == '$') {
      const size_t d = skip_dollar_quoted(sql, i);
      if (d != std::string::npos) end = d;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      end = i + 2;  // a cast, not a parameter
    } else if (c == ':' && i + 1 < sql.size() && name_start(sql[i + 1]) &&
               (i == 0 || !name_char(sql[i - 1]))) {
      // Reached only when the colon does not follow a name character, so "a:b" keeps its text. The
      // name runs while name characters last.
      size_t j = i + 1;
      while (j < sql.size() && name_char(sql[j])) ++j;
      out += on_param(UpperCase(sql.substr(i + 1, j - i - 1)));
      i = j;
      continue;
    }
    // An ordinary character, or a '$' that opens no body, is copied alone.
    if (end == i) end = i + 1;
    out.append(sql, i, end - i);
    i = end;
  }
  return out;
}

}  // namespace

RewrittenStatement rewrite_named_parameters(const std::string& sql, PlaceholderStyle style) {
  RewrittenStatement r;
  r.text = scan(sql, [&](const std::string& name) {
    auto it = std::find(r.names.begin(), r.names.end(), name);
    // Names arrive upper-cased, so :a and :A share one number. For example, ":A, :B, :a" becomes
    // "?1, ?2, ?1" with names A, B.
    if (it == r.names.end()) it = r.names.insert(r.names.end(), name);
    const auto number = std::to_string(it - r.names.begin() + 1);
    return (style == PlaceholderStyle::QuestionNumber ? "?" : "$") + number;
  });
  return r;
}

std::vector<std::string> parameter_names(const std::string& sql) {
  return rewrite_named_parameters(sql, PlaceholderStyle::QuestionNumber).names;
}

}  // namespace zel::db
