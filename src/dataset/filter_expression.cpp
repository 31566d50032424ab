/*
 * Parses a filter text into a FilterExpression and evaluates it against rows. FilterParser keeps
 * one token of lookahead and builds a tree by recursive descent: OR binds loosest, then AND, then
 * NOT and parentheses, then single comparisons. Nodes live in one vector and refer to each other
 * by index. Column names become indexes and literals are converted to the column's type while
 * parsing, so matches only walks nodes and compares values; columns_ records each column the
 * filter reads, once.
 */
#include "dataset/filter_expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/error.h"
#include "core/formats.h"
#include "core/text.h"
#include "dataset/value_order.h"

namespace zel {

namespace {

// position is the 0-based offset of the token's first character, used in error messages.
struct Token {
  enum class Kind { End, Identifier, Text, Number, Operator, LeftParen, RightParen };
  Kind kind = Kind::End;
  std::string text;  // identifier name, literal text, number text or operator
  size_t position = 0;
};

bool identifier_start(char c) {
  // Bytes from 0x80 up start identifiers, so UTF-8 column names need no brackets.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool identifier_char(char c) {
  // A dot may continue a name, so a.b is one identifier.
  return identifier_start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '.';
}

}  // namespace

class FilterParser {
 public:
  FilterParser(std::string_view text, const std::vector<FieldDef>& fields, FilterExpression& out)
      : text_(text), fields_(fields), out_(out) {
    // Reads the first token, so every parse method finds the current one in token_.
    advance();
  }

  void parse_all() {
    out_.root_ = parse_or();
    // Anything left after a complete expression, such as a stray ')', is an error.
    if (token_.kind != Token::Kind::End) fail("unexpected '" + token_.text + "'");
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    // Positions are shown 1-based and point at the start of the current token, even for faults
    // found inside it.
    throw FilterError("Filter \"" + std::string(text_) + "\": " + what + " at position " +
                      std::to_string(token_.position + 1));
  }

  bool keyword(const char* word) const {
    // Keywords match in any case; callers check bracketed_ where a bracketed name must not count
    // as a keyword.
    return token_.kind == Token::Kind::Identifier && UpperCase(token_.text) == word;
  }

  void advance() {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
    token_ = Token{};
    token_.position = pos_;
    if (pos_ >= text_.size()) return;
    const char c = text_[pos_];
    if (c == '\'') {
      token_.kind = Token::Kind::Text;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) fail("unterminated text literal");
        if (text_[pos_] == '\'') {
          // A doubled quote inside a literal stands for one quote: 'O''Brien' yields O'Brien.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            token_.text += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        token_.text += text_[pos_++];
      }
    } else if (c == '[') {
      // Text between brackets is taken as is, spaces and keywords included; the early return keeps
      // bracketed_ set for this token only.
      const size_t close = text_.find(']', pos_);
      if (close == std::string_view::npos) fail("unterminated column name");
      token_.kind = Token::Kind::Identifier;
      token_.text = std::string(text_.substr(pos_ + 1, close - pos_ - 1));
      bracketed_ = true;
      pos_ = close + 1;
      return;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '-' && pos_ + 1 < text_.size() &&
                (std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])) ||
                 text_[pos_ + 1] == '.')) ||
               (c == '.' && pos_ + 1 < text_.size() &&
                std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
      // A leading minus belongs to the number only when a digit or dot follows, as in -5 or -.5;
      // digits and dots are then taken in any arrangement, so 1.2.3 is one token that later fails
      // as no number.
      token_.kind = Token::Kind::Number;
      token_.text += text_[pos_++];
      while (pos_ < text_.size() &&
             (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.')) {
        token_.text += text_[pos_++];
      }
    } else if (identifier_start(c)) {
      token_.kind = Token::Kind::Identifier;
      while (pos_ < text_.size() && identifier_char(text_[pos_])) token_.text += text_[pos_++];
    } else if (c == '(' || c == ')') {
      token_.kind = c == '(' ? Token::Kind::LeftParen : Token::Kind::RightParen;
      token_.text = c;
      ++pos_;
    } else if (c == '=' || c == '<' || c == '>') {
      token_.kind = Token::Kind::Operator;
      token_.text = c;
      ++pos_;
      // '<' may take '=' or '>', '>' may take '=', and '=' stands alone, so "<>", "<=" and ">="
      // are the only two-character operators.
      if (pos_ < text_.size() && c != '=' &&
          (text_[pos_] == '=' || (c == '<' && text_[pos_] == '>'))) {
        token_.text += text_[pos_++];
      }
    } else {
      // Characters such as '!' or '"' have no meaning in a filter.
      fail(std::string("unexpected character '") + c + "'");
    }
    bracketed_ = false;
  }

  // Returns the new node's index; nodes are only appended, so indexes already handed out stay
  // valid.
  int add(FilterExpression::Node node) {
    out_.nodes_.push_back(std::move(node));
    return static_cast<int>(out_.nodes_.size()) - 1;
  }

  int binary(FilterExpression::Node::Kind kind, int left, int right) {
    FilterExpression::Node n;
    n.kind = kind;
    n.left = left;
    n.right = right;
    return add(std::move(n));
  }

  int parse_or() {
    // Left-associative: a OR b OR c becomes (a OR b) OR c.
    int left = parse_and();
    while (keyword("OR")) {
      advance();
      left = binary(FilterExpression::Node::Kind::Or, left, parse_and());
    }
    return left;
  }

  int parse_and() {
    int left = parse_not();
    while (keyword("AND")) {
      advance();
      left = binary(FilterExpression::Node::Kind::And, left, parse_not());
    }
    return left;
  }

  int parse_not() {
    // NOT takes only the next NOT, parenthesized group or comparison, so NOT a = 1 AND b = 2 means
    // (NOT a = 1) AND b = 2; a bracketed [NOT] is a column name.
    if (keyword("NOT") && !bracketed_) {
      advance();
      // The operand sits in left and right is -1.
      return binary(FilterExpression::Node::Kind::Not, parse_not(), -1);
    }
    if (token_.kind == Token::Kind::LeftParen) {
      advance();
      const int inner = parse_or();
      if (token_.kind != Token::Kind::RightParen) fail("expected ')'");
      advance();
      return inner;
    }
    return parse_comparison();
  }

  // An operand: a column index (>= 0) or a literal (column -1).
  struct Operand {
    int column = -1;
    Token literal;
  };

  Operand parse_operand() {
    Operand o;
    if (token_.kind == Token::Kind::Identifier) {
      const bool bracketed = bracketed_;
      // Reserved words can be columns only when bracketed, as in [Null].
      if (!bracketed &&
          (keyword("AND") || keyword("OR") || keyword("NOT") || keyword("IS") || keyword("NULL"))) {
        fail("expected a column or a value, got '" + token_.text + "'");
      }
      // column_of throws when no field has the name, so an operand always names an existing column
      // or holds a literal.
      o.column = column_of(token_.text);
    } else if (token_.kind == Token::Kind::Text || token_.kind == Token::Kind::Number) {
      o.literal = token_;
    } else if (token_.kind == Token::Kind::End) {
      fail("expected a comparison, the filter ends");
    } else {
      fail("expected a column or a value, got '" + token_.text + "'");
    }
    advance();
    return o;
  }

  int column_of(const std::string& name) const {
    // Both sides go through UpperCase, so qty finds the field Qty; the first match wins.
    const std::string wanted = UpperCase(name);
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (UpperCase(fields_[i].name) == wanted) return static_cast<int>(i);
    }
    fail("field '" + name + "' not found");
  }

  static FilterExpression::Op op_of(const std::string& text) {
    using Op = FilterExpression::Op;
    if (text == "=") return Op::Eq;
    if (text == "<>") return Op::Ne;
    if (text == "<") return Op::Lt;
    if (text == ">") return Op::Gt;
    if (text == "<=") return Op::Le;
    // Only the six operator texts reach here, so the fallback stands for ">=".
    return Op::Ge;
  }

  // Swapping operands reverses the ordering operators: 5 < Qty becomes Qty > 5; = and <> stay as
  // they are.
  static FilterExpression::Op mirrored(FilterExpression::Op op) {
    using Op = FilterExpression::Op;
    switch (op) {
      case Op::Lt:
        return Op::Gt;
      case Op::Gt:
        return Op::Lt;
      case Op::Le:
        return Op::Ge;
      case Op::Ge:
        return Op::Le;
      default:
        return op;
    }
  }

  int parse_comparison() {
    const size_t start = token_.position;
    Operand left = parse_operand();
    if (keyword("IS")) {
      // A literal before IS, as in 'x' IS NULL, is refused.
      if (left.column < 0) fail("IS NULL needs a column");
      advance();
      bool negated = false;
      if (keyword("NOT")) {
        negated = true;
        advance();
      }
      if (!keyword("NULL")) fail("expected NULL");
      advance();
      FilterExpression::Node n;
      n.kind =
          negated ? FilterExpression::Node::Kind::IsNotNull : FilterExpression::Node::Kind::IsNull;
      n.column = left.column;
      note_column(n.column);
      return add(std::move(n));
    }
    if (token_.kind != Token::Kind::Operator) fail("expected a comparison operator");
    FilterExpression::Op op = op_of(token_.text);
    advance();
    Operand right = parse_operand();
    // Two literals, such as 1 = 1, are refused; the position given is where the comparison starts.
    if (left.column < 0 && right.column < 0) {
      throw FilterError("Filter \"" + std::string(text_) + "\": the comparison at position " +
                        std::to_string(start + 1) + " names no column");
    }
    // Puts the column on the left, so evaluation always reads n.column first.
    if (left.column < 0) {
      std::swap(left, right);
      op = mirrored(op);
    }
    FilterExpression::Node n;
    n.kind = FilterExpression::Node::Kind::Compare;
    n.op = op;
    n.column = left.column;
    note_column(n.column);
    // Column-to-column comparisons keep both indexes and convert nothing while parsing.
    if (right.column >= 0) {
      n.other_column = right.column;
      note_column(n.other_column);
    } else {
      n.literal = convert_literal(right.literal, fields_[static_cast<size_t>(n.column)]);
    }
    return add(std::move(n));
  }

  void note_column(int column) {
    if (std::find(out_.columns_.begin(), out_.columns_.end(), column) == out_.columns_.end()) {
      out_.columns_.push_back(column);
    }
  }

  // The literal as a value of the column's type, converted here once for every row.
  Variant convert_literal(const Token& literal, const FieldDef& field) const {
    const bool is_number = literal.kind == Token::Kind::Number;
    // Every number token is read as a float first, so 12 against an integer field reaches
    // coerce_to_field as 12.0.
    Variant raw = is_number ? Variant(StrToFloatOrFail(literal, field)) : Variant(literal.text);
    switch (field.type) {
      case FieldType::Text:
        // A number against a text field stays numeric; compare then reads the row's text as a
        // number.
        if (is_number) return raw;
        // Folded here once, so compare folds only the row's value.
        return Variant(out_.case_insensitive_ ? fold_case(literal.text) : literal.text);
      case FieldType::Variant:
        return raw;
      case FieldType::Float:
      case FieldType::Integer:
      case FieldType::Boolean:
      case FieldType::DateTime:
        break;
    }
    // Conversion failures become a FilterError naming the literal and the field, so the filter is
    // refused when set rather than row by row.
    try {
      return coerce_to_field(field, raw);
    } catch (const ConversionError& e) {
      throw FilterError("Filter \"" + std::string(text_) + "\": '" + literal.text +
                        "' is not a valid " + field_type_name(field.type) + " for field '" +
                        field.name + "' (" + e.what() + ")");
    }
  }

  double StrToFloatOrFail(const Token& literal, const FieldDef& field) const {
    // Filter texts write numbers with a decimal point; StrToFloat reads it whatever the
    // platform's separator is.
    double value = 0;
    if (!TryStrToFloat(literal.text, value)) {
      throw FilterError("Filter \"" + std::string(text_) + "\": '" + literal.text +
                        "' is not a number (field '" + field.name + "')");
    }
    return value;
  }

  std::string_view text_;
  const std::vector<FieldDef>& fields_;
  FilterExpression& out_;
  size_t pos_ = 0;
  Token token_;
  // True only while the current token came from brackets; every other token clears it in advance.
  bool bracketed_ = false;
};

std::shared_ptr<const FilterExpression> FilterExpression::parse(std::string_view text,
                                                                const std::vector<FieldDef>& fields,
                                                                bool case_insensitive) {
  auto expression = std::make_shared<FilterExpression>();
  // The expression keeps its own copy of the field definitions for compare; the parser reads the
  // caller's vector only while parsing.
  expression->fields_ = fields;
  expression->case_insensitive_ = case_insensitive;
  FilterParser parser(text, fields, *expression);
  parser.parse_all();
  return expression;
}

bool FilterExpression::matches(const std::vector<Variant>& row) const {
  // A negative root_ matches every row.
  return root_ < 0 || eval(root_, row);
}

bool FilterExpression::eval(int index, const std::vector<Variant>& row) const {
  const Node& n = nodes_[static_cast<size_t>(index)];
  switch (n.kind) {
    case Node::Kind::And:
      // && and || short-circuit, so the right side is not evaluated once the left decides.
      return eval(n.left, row) && eval(n.right, row);
    case Node::Kind::Or:
      return eval(n.left, row) || eval(n.right, row);
    case Node::Kind::Not:
      return !eval(n.left, row);
    case Node::Kind::IsNull:
      // Uses is_empty, the same test coerce_to_field and compare apply to a missing value.
      return row[static_cast<size_t>(n.column)].is_empty();
    case Node::Kind::IsNotNull:
      return !row[static_cast<size_t>(n.column)].is_empty();
    case Node::Kind::Compare:
      return compare(n, row);
  }
  return false;
}

namespace {

// order is the sign of a three-way comparison of the row value against the literal or other
// column.
bool holds(FilterExpression::Op op, int order) {
  using Op = FilterExpression::Op;
  switch (op) {
    case Op::Eq:
      return order == 0;
    case Op::Ne:
      return order != 0;
    case Op::Lt:
      return order < 0;
    case Op::Gt:
      return order > 0;
    case Op::Le:
      return order <= 0;
    case Op::Ge:
      return order >= 0;
  }
  return false;
}

int three_way(double a, double b) {
  // Returns -1, 0 or 1 as a is below, equal to or above b.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

bool FilterExpression::compare(const Node& n, const std::vector<Variant>& row) const {
  const Variant& value = row[static_cast<size_t>(n.column)];
  // A null row value matches no comparison, not even <>; only IS NULL selects it.
  if (value.is_empty()) return false;
  const FieldDef& field = fields_[static_cast<size_t>(n.column)];
  if (n.other_column >= 0) {
    const Variant& other = row[static_cast<size_t>(n.other_column)];
    if (other.is_empty()) return false;
    // Another field's value is only known row by row: one that is no value of this field's type
    // (a text that is no number) makes the row not match, as a literal of the wrong type would
    // have been refused when the filter was set.
    try {
      // compare_field_values orders the two as the field's type does, and may throw the
      // ConversionError caught below.
      return holds(n.op, compare_field_values(field.type, value, other, case_insensitive_));
    } catch (const ConversionError&) {
      return false;
    }
  }
  const Variant& literal = n.literal;
  // A numeric literal against text held in a text or variant field: the row text is parsed as a
  // number, so "12" > 5 holds though the text "12" sorts before "5"; text that is no number
  // matches nothing.
  if (literal.is_numeric() && (field.type == FieldType::Text || field.type == FieldType::Variant) &&
      !value.is_numeric()) {
    double number = 0;
    if (!TryStrToFloat(value.as_string(), number)) return false;
    return holds(n.op, three_way(number, literal.as_float()));
  }
  if (field.type == FieldType::Text) {
    if (case_insensitive_) {
      // Byte-wise comparison of the folded row text with the literal, folded at parse time when it
      // was text.
      return holds(n.op, fold_case(value.as_string()).compare(literal.as_string()));
    }
    return holds(n.op, value.as_string().compare(literal.as_string()));
  }
  // Other types: stored values are already of the field's type and the literal was converted at
  // parse time, so like is compared with like.
  return holds(n.op, compare_field_values(field.type, value, literal, case_insensitive_));
}

}  // namespace zel
