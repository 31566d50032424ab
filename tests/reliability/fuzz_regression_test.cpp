// Inputs the fuzz targets (tests/fuzz) found crashing or reaching undefined behaviour, kept as
// cases of the normal suite: each must now be refused with the error its reader promises.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/batch.h"
#include "api/json_dataset.h"
#include "core/error.h"
#include "core/formats.h"
#include "core/variant.h"
#include "dataset/filter_expression.h"
#include "reliability/closing_child.h"

namespace zel {
namespace {

// Each case runs one input and must throw an exception of the type its case names; a case that
// returns normally is reported as "accepted", and one that throws another type names the message
// it raised.
TEST(FuzzRegressionTest, OutOfRangeNumbersAreRefusedNotWrapped) {
  struct Case {
    const char* what;
    std::function<void()> run;
    std::function<bool(const std::exception&)> expected;
  };
  // The tag is a null pointer used only for its static type: the returned check passes when the
  // caught exception casts to that pointee type, so an error derived from it matches too.
  const auto is = [](auto* tag) {
    return [](const std::exception& e) {
      return dynamic_cast<const std::remove_pointer_t<decltype(tag)>*>(&e) != nullptr;
    };
  };
  // One Integer field named NRSEQ, so the filter case compares a number beyond 64 bits with an
  // integer column.
  const std::vector<FieldDef> fields{{"NRSEQ", FieldType::Integer, 0}};
  const Case cases[] = {
      {"a float beyond 64 bits as an integer", [] { (void)Variant(1e30).as_integer(); },
       is(static_cast<ConversionError*>(nullptr))},
      {"a text beyond 64 bits as an integer",
       [] { (void)Variant("-92233720368547758085477580").as_integer(); },
       is(static_cast<ConversionError*>(nullptr))},
      {"not a number as an integer", [] { (void)Variant(std::nan("")).as_integer(); },
       is(static_cast<ConversionError*>(nullptr))},
      {"a date-time beyond any calendar as an integer",
       [] { (void)Variant(DateTime{1e300}).as_integer(); },
       is(static_cast<ConversionError*>(nullptr))},
      {"a date-time beyond any calendar formatted",
       [] { (void)FormatDateTime("dd/mm/yyyy", DateTime{-1e300}); },
       is(static_cast<ConversionError*>(nullptr))},
      {"a filter comparing an integer field with a number beyond 64 bits",
       [&] {
         (void)FilterExpression::parse("NRSEQ = -92233720368547758085477580", fields, false);
       },
       is(static_cast<FilterError*>(nullptr))},
      {"a data set whose row objects name one column in two cases",
       [] {
         (void)api::json_to_dataset(nlohmann::ordered_json::parse(
                                        R"([{"CDCCUSCLIE": "1", "CDcCUSCLIE": "2"}])"),
                                    "datasets.cdsItensVenda");
       },
       is(static_cast<api::RequestError*>(nullptr))},
      {"a closing whose sale kind (params[16]) is a float beyond 64 bits",
       [] {
         // Copies the shared example order into a local document, so changing params[16] leaves
         // the example untouched for other tests.
         nlohmann::ordered_json doc = test_support::example_table_order();
         doc["params"][16] = 1e30;
         (void)api::parse_closing_document(doc);
       },
       is(static_cast<api::RequestError*>(nullptr))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The trace names the case, so a failure shows which input was accepted or raised the wrong
    // error.
    try {
      c.run();
      // A non-fatal failure, so the remaining cases still run after one input is accepted.
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_TRUE(c.expected(e)) << "raised the wrong error: " << e.what();
    }
  }
}

// The range checks above must not refuse values that fit.
TEST(FuzzRegressionTest, NumbersInRangeStillConvert) {
  // -9.2e18 lies just inside the int64 range, so it converts to the same value a plain cast gives.
  EXPECT_EQ(Variant(-9.2e18).as_integer(), static_cast<int64_t>(-9.2e18));
  EXPECT_EQ(Variant("12,5").as_integer(), 12);  // rounded half to even, as before
  // A date-time converts to its serial number rounded to the nearest whole, so 46000.75 gives
  // 46001.
  EXPECT_EQ(Variant(DateTime{46000.75}).as_integer(), 46001);
  const std::vector<FieldDef> fields{{"NRSEQ", FieldType::Integer, 0}};
  // The parsed filter matches a row whose only value, for NRSEQ, is the integer -5.
  EXPECT_TRUE(FilterExpression::parse("NRSEQ = -5", fields, false)->matches({Variant(int64_t{-5})}));
}

}  // namespace
}  // namespace zel
