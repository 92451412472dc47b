/*
 * Sets SIGCHLD to its default before emptying the signal mask, and changes no other disposition.
 */
#include "inheritedsignals.h"

#include <csignal>

void resetInheritedSignals()
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGCHLD, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}
