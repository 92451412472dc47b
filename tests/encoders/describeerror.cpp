// describeerror ERRNO…
//
// Prints the encoders' text for each error number, one a line, having taken
// the user's locale as the encoders do at start: the test of the system's
// texts in the user's language runs it under a locale of its own, so that
// the test process keeps its locale.
#include "cli/oserror.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    enc::useUserLocale();
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", enc::describeError(std::atoi(argv[i])).c_str());
    return 0;
}
