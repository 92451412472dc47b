#include "activationwatch.h"

bool ActivationWatch::focusMovedTo(const QObject *now, const QObject *target)
{
    if (now == nullptr)
        return false;  // another program: the program's active window stays
    const bool comesToTarget = now == target;
    const bool activates = comesToTarget && !targetIsActive_;
    targetIsActive_ = comesToTarget;
    return activates;
}
