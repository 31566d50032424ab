/*
 * Picks the values of the sale header that come from the request's texts and the first input rows,
 * each from a fixed order of fallbacks: the origin from tab prefixes, the opening time from two
 * date columns and then the clock, the people count from the tab rows, and the date text from the
 * clock. The functions share no state and can be called in any order.
 */
#include "sales/header_rules.h"

#include "core/error.h"
#include "core/formats.h"
#include "core/text.h"

namespace zel::sales {

std::string derive_sale_origin(const std::string& tab_description) {
  // The first prefix found anywhere in the description wins, so "RES_DLV_7" gives MES_ZEL, not
  // DLV_ZEL.
  if (Pos("RES_", tab_description) > 0) return "MES_ZEL";
  if (Pos("PKR_", tab_description) > 0) return "MES_MOB";
  if (Pos("DLV_", tab_description) > 0) return "DLV_ZEL";
  if (Pos("ENC_", tab_description) > 0) return "DLV_ZEL";
  if (EmptyString(tab_description)) return "BAL_ZEL";
  return "CMD_ZEL";
}

std::optional<std::string> consumer_tax_number(const std::string& typed) {
  // "12345678901" (11 characters) is kept and "123" gives no value, but a long text that
  // EmptyString accepts gives an empty string rather than no value.
  if (typed.size() > 10) return EmptyString(typed) ? std::string() : typed;
  return std::nullopt;
}

double header_service_charge(const Row& item, int sale_kind) {
  if (sale_kind != 16 && sale_kind != 30) return 0;
  const Variant& charge = item["VRTXSERVICO"];
  // A blank text is treated as no charge and never reaches the float conversion.
  if (charge.as_string().empty()) return 0;
  return charge.as_float();
}

namespace {

// A date-time read that fails (missing column, a text that is no date) counts as zero.
double date_value_or_zero(const Row& item, const char* column) {
  try {
    return item.guarded(column).as_date_time().value();
  } catch (const Error&) {  // guarded step: an unreadable date is no date
    return 0;
  }
}

}  // namespace

DateTime sale_opening_time(const Row& item, DateTime now) {
  const double order_start = date_value_or_zero(item, "DTHRINIPED");
  // Zero marks an absent or unreadable date, so a later source is tried only then.
  if (order_start != 0) return DateTime(order_start);
  const double table_opening = date_value_or_zero(item, "DTHRABERMESA");
  if (table_opening != 0) return DateTime(table_opening);
  return now;
}

int count_people(const InputRows& items, const std::vector<size_t>& tab_order,
                 const std::string& front_end) {
  // No tabs means no row to read, so the count is 1 without touching the set.
  if (tab_order.empty()) return 1;
  int64_t people = 0;
  if (front_end != "RES") {
    try {
      people = Row(&items, tab_order.front())["NRPESMESAVEN"].as_integer();
    } catch (const Error&) {  // guarded step: an unreadable count leaves 0
      people = 0;
    }
  } else {
    const Variant* previous_tab = nullptr;
    // Only the previous row's tab is compared, so tab_order must keep rows of one tab together:
    // tabs 5,5,7 with 2,2,3 people add 2+3=5.
    for (size_t index : tab_order) {
      const Row row(&items, index);
      const Variant& tab = row["NRCOMANDA"];
      if (previous_tab == nullptr || !key_equal(*previous_tab, tab)) {
        people += row["NRPESMESAVEN"].as_integer();
      }
      previous_tab = &tab;
    }
  }
  return people == 0 ? 1 : static_cast<int>(people);
}

std::string sale_date_text(DateTime now) {
  std::string text = DateTimeToStr(now.whole_seconds());
  DateTime read_back;
  // The text is read back, and a year before "2000" (compared as text) also triggers the date-only
  // fallback.
  if (text.empty() || !TryStrToDateTime(text, read_back) ||
      FormatDateTime("yyyy", read_back) < "2000") {
    text = DateToStr(now);
  }
  return text;
}

}  // namespace zel::sales
