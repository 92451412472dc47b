/*
 * Rounds to one decimal with snprintf, then swaps the point for a comma: 0.46 gives "0,5".
 */
#include "frenchnumber.h"

#include <algorithm>
#include <cstdio>

namespace enc {

std::string decimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out(text);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

} // namespace enc
