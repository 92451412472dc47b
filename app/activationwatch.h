#pragma once

class QObject;

// Decides which focus changes activate one window of the program. The
// program's active window is the last of its windows that had the focus;
// while another program has the focus it does not change. A window is
// activated when the focus comes to it while the program's active window
// was another one (or none yet). Leaving for another program and coming
// back to the same window is no activation.
class ActivationWatch {
public:
    // `now` is the program's new focus window, or null while the focus is
    // in another program. Returns whether this change activates `target`.
    bool focusMovedTo(const QObject *now, const QObject *target);

private:
    bool targetIsActive_ = false;
};
