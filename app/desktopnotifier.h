#pragma once

#include <QString>

// Desktop notifications through the freedesktop service
// org.freedesktop.Notifications on the session bus, with the program's
// desktop entry as icon and hint. The body is plain text: for a server that
// reads markup in it (capability "body-markup"), "&", "<" and ">" are sent
// as entities, so a file name shows as it is. Nothing waits for the
// server: the message goes once it has told its capabilities. With no
// session bus, or no service on it, nothing happens and nothing is
// reported.
class DesktopNotifier {
public:
    void notify(const QString &title, const QString &body) const;
};
