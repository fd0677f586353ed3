// Ids written as one JSON array, so any number of them binds to a statement as
// one value that json_each() reads back in order.
#pragma once

#include <string>

template <class Ids>
std::string JsonIdArray(Ids const& ids) {
  std::string array = "[";
  for (auto const id : ids) {
    if (array.size() > 1) array += ',';
    array += std::to_string(id);
  }
  array += ']';
  return array;
}
