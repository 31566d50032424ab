/*
 * Checks the rules behind a sale header: the sale origin, the consumer tax number, the service
 * charge, the opening time, the people count and the date text. It also checks the
 * case-insensitive column access of InputRows and Row that these rules read through.
 */
#include "sales/header_rules.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/formats.h"
#include "dataset/client_data_set.h"

namespace zel::sales {
namespace {

TEST(SaleOrigin, DerivedFromTheTabDescription) {
  // Blank text is a counter sale; "RES_" wins over "DLV_" when both appear, and "PKR_" gives the
  // mobile origin.
  const std::pair<const char*, const char*> cases[] = {
      {"DLV_0001", "DLV_ZEL"},   {"", "BAL_ZEL"},          {"   ", "BAL_ZEL"},
      {"MESA RES_5", "MES_ZEL"}, {"PKR_77", "MES_MOB"},    {"ENC_3", "DLV_ZEL"},
      {"Comanda 12", "CMD_ZEL"}, {"DLV_ RES_", "MES_ZEL"},
  };
  for (const auto& [description, origin] : cases) {
    EXPECT_EQ(derive_sale_origin(description), origin) << "'" << description << "'";
  }
}

TEST(ConsumerTaxNumber, WrittenOnlyWhenLongerThanTenCharacters) {
  EXPECT_EQ(consumer_tax_number("1234567890"), std::nullopt);
  EXPECT_EQ(consumer_tax_number(""), std::nullopt);
  EXPECT_EQ(consumer_tax_number("12345678901"), "12345678901");
  EXPECT_EQ(consumer_tax_number("12345678000199"), "12345678000199");
  // The length is checked before trimming: eleven blanks pass and come back empty.
  EXPECT_EQ(consumer_tax_number("           "), "");
}

InputRows one_row(std::vector<std::string> columns, std::vector<Variant> values) {
  return InputRows(std::move(columns), {std::move(values)});
}

TEST(HeaderServiceCharge, OnlyForTheKindsThatKeepItInTheHeader) {
  // The charge is text with a decimal comma, read as 12.5; only kinds 16 and 30 keep it.
  const InputRows rows = one_row({"VRTXSERVICO"}, {Variant("12,5")});
  EXPECT_EQ(header_service_charge(Row(&rows, 0), 16), 12.5);
  EXPECT_EQ(header_service_charge(Row(&rows, 0), 30), 12.5);
  EXPECT_EQ(header_service_charge(Row(&rows, 0), 1), 0);
  const InputRows empty_charge = one_row({"VRTXSERVICO"}, {Variant("")});
  EXPECT_EQ(header_service_charge(Row(&empty_charge, 0), 16), 0);
}

TEST(SaleOpeningTime, OrderStartThenTableOpeningThenNow) {
  const DateTime now = DateTime::encode(2026, 5, 1, 20, 0, 0);
  const DateTime order = DateTime::encode(2026, 5, 1, 19, 10, 0);
  const DateTime table = DateTime::encode(2026, 5, 1, 18, 30, 0);
  const InputRows both = one_row({"DTHRINIPED", "DTHRABERMESA"}, {order, table});
  EXPECT_EQ(sale_opening_time(Row(&both, 0), now), order);
  // A zero order start counts as missing and falls to the table opening.
  const InputRows zero_order = one_row({"DTHRINIPED", "DTHRABERMESA"}, {DateTime(), table});
  EXPECT_EQ(sale_opening_time(Row(&zero_order, 0), now), table);
  const InputRows no_order = one_row({"DTHRABERMESA"}, {table});
  EXPECT_EQ(sale_opening_time(Row(&no_order, 0), now), table);
  const InputRows unreadable = one_row({"DTHRINIPED", "DTHRABERMESA"}, {"não é data", DateTime()});
  // Text that is no date and a zero table opening both fall through to now.
  EXPECT_EQ(sale_opening_time(Row(&unreadable, 0), now), now);
}

TEST(PeopleCount, TablesAddEachTabOnceOthersTakeTheFirstRow) {
  // Two tabs of 2 and 3 people, several items each, in tab order.
  const InputRows items({"NRCOMANDA", "NRPESMESAVEN"},
                        {{"A1", 2}, {"a1", 2}, {"B2", 3}, {"B2", 3}, {"B2", 3}});
  const std::vector<size_t> order = {0, 1, 2, 3, 4};
  // For "RES" each tab counts once, and "A1" and "a1" are one tab, giving 2 + 3 = 5; "CMD" reads
  // only the first row, 2.
  EXPECT_EQ(count_people(items, order, "RES"), 5);
  EXPECT_EQ(count_people(items, order, "CMD"), 2);
  const InputRows nobody({"NRCOMANDA", "NRPESMESAVEN"}, {{"A1", 0}, {"B2", 0}});
  // A total of zero people still counts as one, as does a set without the column.
  EXPECT_EQ(count_people(nobody, {0, 1}, "RES"), 1);
  const InputRows no_column({"NRCOMANDA"}, {{"A1"}});
  EXPECT_EQ(count_people(no_column, {0}, "POS"), 1);
}

TEST(SaleDateText, CurrentDateTimeOrTheDateAloneBefore2000) {
  const DateTime evening = DateTime::encode(2026, 5, 1, 20, 15, 30, 250);
  // Milliseconds are not written; from 2000 on, the text has both date and time.
  EXPECT_EQ(sale_date_text(evening), "01/05/2026 20:15:30");
  const DateTime old_clock = DateTime::encode(1999, 12, 31, 23, 59, 59);
  EXPECT_EQ(sale_date_text(old_clock), "31/12/1999");
}

TEST(InputRows, ColumnsByAnyCaseAndMissingColumnsRaise) {
  const InputRows rows({"CdProduto", "QTPRODCOMVEN"}, {{"P1", 2.0}});
  const Row row(&rows, 0);
  EXPECT_EQ(row.text("CDPRODUTO"), "P1");
  EXPECT_EQ(row.number("qtprodcomven"), 2.0);
  EXPECT_THROW(row["VRPRECCOMVEN"], FieldNotFoundError);
  // guarded gives null, or the given default, for a missing column instead of raising.
  EXPECT_TRUE(row.guarded("IDSITENVCUPOM").is_null());
  EXPECT_EQ(row.guarded("IDSITENVCUPOM", "U").as_string(), "U");
  // The current row of an empty set reads as empty, but only for the columns the set has.
  const InputRows empty({"CDCLIENTE"}, {});
  const Row none(&empty, Row::kNone);
  EXPECT_EQ(none.text("CDCLIENTE"), "");
  EXPECT_THROW(none["CDCONSUMIDOR"], FieldNotFoundError);
}

TEST(InputRows, CopiesEveryRowOfADataSetWhateverItsFilter) {
  auto data_set = ClientDataSet::from_rows({"CDPRODUTO", "QTPRODCOMVEN"},
                                           {{"P1", 1.5}, {"P2", 2.0}, {"P3", 3.0}});
  data_set->SetFilter("CDPRODUTO = 'P2'");
  data_set->SetFiltered(true);
  // The filter on P2 is ignored: all three rows are copied in set order.
  const InputRows rows = InputRows::of(data_set.get());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.value(2, "CDPRODUTO").as_string(), "P3");
  EXPECT_EQ(rows.value(0, "QTPRODCOMVEN").as_float(), 1.5);
  // A null data set gives empty rows with no columns.
  EXPECT_TRUE(InputRows::of(nullptr).empty());
  EXPECT_FALSE(InputRows::of(nullptr).has_column("CDPRODUTO"));
}

TEST(InputRows, IndexKeysNumbersByValueTextsWithoutCase) {
  // Numbers compare by value, so 2 sorts before 10, and texts compare without case. Null sorts
  // before any value and is not below itself.
  EXPECT_TRUE(key_less(Variant(2), Variant(10)));
  EXPECT_TRUE(key_less(Variant("a1"), Variant("B1")));
  EXPECT_TRUE(key_equal(Variant("abc"), Variant("ABC")));
  EXPECT_TRUE(key_less(Variant::null(), Variant("0")));
  EXPECT_FALSE(key_less(Variant::null(), Variant::null()));
}

}  // namespace
}  // namespace zel::sales
