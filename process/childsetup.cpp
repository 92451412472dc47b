/*
 * Restores default dispositions first and unblocks signals last, so that a signal held back until
 * then meets the default action and not a handler inherited from the parent.
 */
#include "childsetup.h"

#include <csignal>
#include <initializer_list>

void resetSignalsInChild()
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        ::sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}
