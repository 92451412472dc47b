#include "timeleft.h"

void TimeLeft::restart()
{
    clock_.invalidate();
}

std::optional<qint64> TimeLeft::after(int permille)
{
    // The first share told, or a share that went back (the work began
    // again): counted from here.
    if (!clock_.isValid() || permille < firstPermille_) {
        clock_.start();
        firstPermille_ = permille;
        return std::nullopt;
    }
    return estimate(firstPermille_, 0, permille, clock_.elapsed());
}

std::optional<qint64> TimeLeft::estimate(int firstPermille, qint64 firstMs, int permille, qint64 nowMs)
{
    const qint64 spent = nowMs - firstMs;
    const int grown = permille - firstPermille;
    if (spent < kLeastMs || grown < kLeastPermille || permille >= 1000)
        return std::nullopt;
    // Rounded up: "reste 0 s" is never said of work not done.
    const qint64 leftMs = spent * (1000 - permille) / grown;
    return (leftMs + 999) / 1000;
}
