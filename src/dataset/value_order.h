#pragma once

#include "core/variant.h"
#include "dataset/field_def.h"

namespace zel {

// Orders two stored values of a column of the given type: null before any value, texts by their
// bytes (folded first when case_insensitive), numbers and date-times by value, False before True.
// A variant column orders numbers by value and everything else by its text. Returns <0, 0 or >0.
int compare_field_values(FieldType type, const Variant& a, const Variant& b, bool case_insensitive);

}  // namespace zel
