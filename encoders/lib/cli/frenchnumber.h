// Numbers as a French reader writes them.
#pragma once

#include <string>

namespace enc {

// `value` with one decimal, after a comma: "1,5".
std::string decimal(double value);

} // namespace enc
