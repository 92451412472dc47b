/*
 * Checks a bitrate against the shared table and writes that table out for messages.
 */
#include "bitrates.h"

#include <algorithm>

namespace contract {

bool isValidBitrate(int kbps)
{
    return std::find(kBitratesKbps.begin(), kBitratesKbps.end(), kbps) != kBitratesKbps.end();
}

std::string bitrateList(long factor)
{
    std::string list;
    // A factor of 1000 starts the list with "32000, 40000".
    for (int rate : kBitratesKbps)
        list += (list.empty() ? "" : ", ") + std::to_string(rate * factor);
    return list;
}

} // namespace contract
