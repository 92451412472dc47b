#pragma once

#include <QString>

// Desktop notifications through the freedesktop service
// org.freedesktop.Notifications on the session bus, with the program's
// desktop entry as icon and hint. The message is sent without waiting for
// an answer; with no session bus, or no service on it, nothing happens and
// nothing is reported.
class DesktopNotifier {
public:
    void notify(const QString &title, const QString &body) const;
};
