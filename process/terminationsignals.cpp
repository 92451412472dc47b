#include "terminationsignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// The handler's end of the object's socket pair: a handler may only write,
// so it hands the signal's number over to the loop's end.
int handlerEnd = -1;

extern "C" void handOver(int signalNumber)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full socket already holds requests enough: dropping this one is fine.
    [[maybe_unused]] const ssize_t written = ::write(handlerEnd, &number, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        return;
    handlerEnd_.reset(pair[0]);
    loopEnd_.reset(pair[1]);
    handlerEnd = pair[0];
    notifier_ = new QSocketNotifier(loopEnd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    for (int signalNumber : kSignals) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction taken {};
        taken.sa_handler = handOver;
        sigemptyset(&taken.sa_mask);
        taken.sa_flags = SA_RESTART;
        sigaction(signalNumber, &taken, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    for (int signalNumber : kSignals) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == handOver) {
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            sigemptyset(&byDefault.sa_mask);
            sigaction(signalNumber, &byDefault, nullptr);
        }
    }
    // The pair closes with the object, once no handler writes to it.
    handlerEnd = -1;
}

void TerminationSignals::readPending()
{
    unsigned char number = 0;
    while (::read(loopEnd_.get(), &number, 1) == 1)
        emit received(number);
}
