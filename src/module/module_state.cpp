/*
 * Maps a closing data set name to its slot through kNames.
 */
#include "module/module_state.h"

namespace zel {

int ClosingDataSets::index_of(const std::string& name) {
  for (int i = 0; i < kCount; ++i) {
    if (name == kNames[static_cast<size_t>(i)]) return i;
  }
  return -1;
}

}  // namespace zel
