#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/variant.h"
#include "dataset/field_def.h"

namespace zel {

// A filter text that does not parse or names a column the data set does not have.
class FilterError : public Error {
 public:
  using Error::Error;
};

// A row filter compiled from the platform's filter language:
//
//   expression := term { OR term }
//   term       := factor { AND factor }
//   factor     := NOT factor | "(" expression ")" | comparison
//   comparison := operand ( "=" | "<>" | "<" | ">" | "<=" | ">=" ) operand
//               | operand IS [NOT] NULL
//   operand    := column | [column name] | 'text' | number
//
// Keywords in any case, any spacing; a quote inside a text literal is doubled ('D''Ávila').
// Literals are converted once, to the type of the column they are compared with, so a row test
// does no parsing. A null column value satisfies no comparison (only IS NULL); a text column
// compared with a number compares as numbers when its text is one and fails otherwise.
class FilterExpression {
 public:
  // Throws FilterError naming the text and what is wrong with it.
  static std::shared_ptr<const FilterExpression> parse(std::string_view text,
                                                       const std::vector<FieldDef>& fields,
                                                       bool case_insensitive);

  bool matches(const std::vector<Variant>& row) const;
  // Every column the expression reads, so a cursor knows which edits can change its rows.
  const std::vector<int>& columns() const { return columns_; }

  enum class Op { Eq, Ne, Lt, Gt, Le, Ge };
  struct Node {
    enum class Kind { And, Or, Not, Compare, IsNull, IsNotNull };
    Kind kind = Kind::Compare;
    int left = -1, right = -1;  // child nodes for And / Or / Not
    // Compare: column `column` against `literal`, or against column `other_column` when >= 0.
    int column = -1;
    int other_column = -1;
    Op op = Op::Eq;
    Variant literal;
  };

 private:
  friend class FilterParser;
  bool eval(int node, const std::vector<Variant>& row) const;
  bool compare(const Node& n, const std::vector<Variant>& row) const;

  std::vector<Node> nodes_;
  int root_ = -1;
  std::vector<int> columns_;
  std::vector<FieldDef> fields_;  // the types literals were converted to
  bool case_insensitive_ = false;
};

}  // namespace zel
