#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Desktop notifications through the freedesktop service
// org.freedesktop.Notifications on the session bus, with the program's
// desktop entry as icon and hint. The body is plain text: for a server that
// reads markup in it (capability "body-markup"), "&", "<" and ">" are sent
// as entities, so a file name shows as it is. A notification may offer
// actions (buttons such as "Écouter"); they are sent only to a server that
// has the capability "actions", and a click on one runs it, while this
// notifier exists. Nothing waits for the server: the message goes once it
// has told its capabilities. With no session bus, or no service on it,
// nothing happens and nothing is reported.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    struct Action {
        QString key;    // what the server sends back
        QString label;  // the button's caption
        std::function<void()> run;
    };

    explicit DesktopNotifier(QObject *parent = nullptr);

    void notify(const QString &title, const QString &body, const QList<Action> &actions = {});

private slots:
    // The server's signals.
    void actionInvoked(uint id, const QString &key);
    void notificationClosed(uint id, uint reason);

private:
    // Listens to the server's signals, once.
    void listen();

    bool listening_ = false;
    // The actions of each notification shown, until it closes.
    QHash<uint, QList<Action>> shown_;
};
