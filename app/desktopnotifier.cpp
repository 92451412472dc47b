#include "desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage notificationsCall(const QString &method)
{
    return QDBusMessage::createMethodCall(Service, Path, Interface, method);
}

}  // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent) {}

void DesktopNotifier::notify(const QString &title, const QString &body, const QList<Action> &actions)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The desktop entry names the program's icon too: the server shows it
    // and groups the notification with the program.
    const QString entry = QGuiApplication::desktopFileName();
    // The notification goes even when the notifier is gone by then, without
    // its actions, which nothing would run.
    const QPointer<DesktopNotifier> self(this);
    auto *asked = new QDBusPendingCallWatcher(bus.asyncCall(notificationsCall(QStringLiteral("GetCapabilities"))));
    QObject::connect(asked, &QDBusPendingCallWatcher::finished, asked, [self, title, body, entry, actions](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        const QDBusPendingReply<QStringList> capabilities = *answer;
        const QStringList told = capabilities.isError() ? QStringList() : capabilities.value();
        const bool markup = told.contains(QStringLiteral("body-markup"));
        // A server without actions would show them as nothing, or as text.
        const bool offered = self && told.contains(QStringLiteral("actions")) && !actions.isEmpty();
        QStringList pairs;
        if (offered) {
            self->listen();
            for (const Action &action : actions)
                pairs << action.key << action.label;
        }
        QVariantMap hints;
        if (!entry.isEmpty())
            hints.insert(QStringLiteral("desktop-entry"), entry);
        QDBusMessage call = notificationsCall(QStringLiteral("Notify"));
        // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's default)
        call << title << 0u << entry << title << (markup ? body.toHtmlEscaped() : body) << pairs << hints << -1;
        if (!offered) {
            QDBusConnection::sessionBus().send(call);
            return;
        }
        // The server's number for it ties a click to its actions.
        auto *shown = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), self);
        QObject::connect(shown, &QDBusPendingCallWatcher::finished, self, [self, actions](QDBusPendingCallWatcher *reply) {
            reply->deleteLater();
            const QDBusPendingReply<uint> id = *reply;
            if (!id.isError())
                self->shown_.insert(id.value(), actions);
        });
    });
}

void DesktopNotifier::listen()
{
    if (listening_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    listening_ = bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                             SLOT(actionInvoked(uint, QString)))
        && bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                       SLOT(notificationClosed(uint, uint)));
}

void DesktopNotifier::actionInvoked(uint id, const QString &key)
{
    const QList<Action> actions = shown_.value(id);
    for (const Action &action : actions) {
        if (action.key == key && action.run) {
            action.run();
            return;
        }
    }
}

void DesktopNotifier::notificationClosed(uint id, uint)
{
    shown_.remove(id);
}
