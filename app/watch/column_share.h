// How the watch table's columns share a width that may be too narrow for
// what they hold.
#pragma once

#include <vector>

// The width of each column for `available` pixels, from the width each
// would like: where there is room, every column has its own and `stretch`
// takes what is left; where there is not, each gives way in proportion to
// its own, except that `stretch` is never narrower than any other column.
std::vector<int> shareWidths(const std::vector<int>& wanted, int available, int stretch);
