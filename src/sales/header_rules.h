#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "sales/input_rows.h"

namespace zel::sales {

// The origin of a sale whose request names none, from the tab description the front end wrote:
// table terminals, mobile ordering, delivery and order-ahead prefix their tabs; a counter sale
// has no tab at all.
std::string derive_sale_origin(const std::string& tab_description);

// NRINSCRCONS is written only when it is longer than 10 characters, as a taxpayer number is (11
// for a person, 14 for a company); a shorter text is something typed in the wrong field.
std::optional<std::string> consumer_tax_number(const std::string& typed);

// The sale kinds that keep the service charge in the header (VRTXSEVENDA); others write 0.
double header_service_charge(const Row& item, int sale_kind);

// When the order was opened: the order's start, else the table's opening, else now.
DateTime sale_opening_time(const Row& item, DateTime now);

// The number of people of the sale. A table ("RES") adds the people of each of its tabs once;
// any other sale takes the first row's count. Never below 1.
int count_people(const InputRows& items, const std::vector<size_t>& tab_order,
                 const std::string& front_end);

// The sale date text: the current date-time as text, or the date alone when the clock answers
// nothing usable (an empty text or a year before 2000).
std::string sale_date_text(DateTime now);

}  // namespace zel::sales
