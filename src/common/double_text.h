// The shortest decimal text that reads back as the same double: the text
// std::to_chars writes, made from the C library's correctly rounded
// formatting and the C++ library's reading instead of its shortest-digit tables,
// which would add some 170 KB to the Windows executable. Slower than those
// tables, which JSON numbers with fractions, rare in what the bridge
// carries, can afford. Finite values only.
#pragma once

#include <string>

namespace corvanel {

// Fixed or scientific notation, whichever is shorter (fixed on a tie), as
// std::to_chars(first, last, value) writes it: "0.1", "1e+21", "-2.5e-07".
std::string shortest_double_text(double value);

// Fixed notation only, as std::to_chars(first, last, value,
// std::chars_format::fixed) writes it: "1000000000000000000000", "0.0000001".
std::string shortest_fixed_double_text(double value);

}  // namespace corvanel
