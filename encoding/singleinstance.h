#pragma once

#include "uniquefd.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One window per user session. The first launch takes a lock in the
// user's runtime folder and, once its window is up, listens on a local
// socket beside it; a later launch finds the lock taken, connects, hands
// its files over and ends. The lock is flock()'d: the system drops it with
// the process that held it, so a window that crashed leaves none, and the
// socket file it left is replaced by the next window. When no window
// answers (none started, a stale socket, a window that does not reply or
// turns the files away), the launch goes on to a window of its own: it ends
// only once the window said it took the files, and the window takes them
// only once the launch confirms it had the answer in time, so a late answer
// never leaves the files with two windows, nor a launch ending with none.
// A window that cannot listen gives its lock up, so that later launches
// open windows of their own at once rather than wait for it.
//
// Only the user's own launches are heard: the runtime folder is the user's
// alone, the socket is made for the user only, and on both sides the other
// end's user is checked (SO_PEERCRED). Where the socket's path would be too
// long for the system (108 bytes), the socket has a name in the abstract
// namespace instead, made from the user and the folder, which no file
// permission guards: the check of the other end is what keeps others out.
// Names travel as their bytes, so a name that is not UTF-8 arrives as it
// was given.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: where the lock and the socket live; empty: no channel, every
    // launch is a window of its own.
    explicit SingleInstance(QString folder = runtimeFolder(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder (XDG_RUNTIME_DIR, through QStandardPaths),
    // or empty when there is none to trust.
    static QString runtimeFolder();

    enum class Role {
        Window,      // this launch is the window: call listen() once the event loop runs
        HandedOver,  // a window took the files: this launch ends
    };
    // Before any window is made; needs no event loop. Takes the lock, or
    // hands `files` (full paths) to the window that holds it. `patience`
    // bounds the wait for that window's answer once connected; `starting`
    // the wait for a window that holds the lock and does not listen yet: it
    // is starting, which takes seconds on a busy machine (many launches at
    // once), and a launch that gave up on it would open a second window.
    Role claim(const QStringList &files, std::chrono::milliseconds patience = std::chrono::seconds(5),
               std::chrono::milliseconds starting = std::chrono::seconds(30));

    // Once the event loop runs, when claim() made this launch the window:
    // later launches are heard. False when the socket could not be made;
    // the lock is then given up.
    bool listen();

    // Whether this launch holds the lock (it is the window later launches
    // find).
    bool holdsLock() const { return bool(lock_); }
    // Stops hearing launches and gives up the lock: the window is closing.
    void release();

    QString socketPath() const;
    // The name the socket is reached by: its path, or where that is too
    // long, a name in the abstract namespace.
    QString serverName() const;
    bool abstractName() const;

    // Asked when a launch's list is whole: false (a window closing) turns
    // the launch away at once, to open a window of its own, rather than
    // letting it end as if its files were taken.
    void setTaking(std::function<bool()> taking) { taking_ = std::move(taking); }

signals:
    // Files a later launch handed over (full paths, maybe none: a launch
    // without files, which only asks the window to show itself).
    void filesHandedOver(const QStringList &files);

private:
    // Hands the files to the window; false when none took them (`takeLock`
    // tried meanwhile: the window has gone, leaving the lock).
    bool handOver(const QStringList &files, std::chrono::milliseconds patience, std::chrono::milliseconds starting,
                  const std::function<bool()> &takeLock) const;
    void connectionArrived();
    void readFrom(QLocalSocket *socket);

    QString folder_;
    UniqueFd lock_;
    QLocalServer *server_ = nullptr;
    std::function<bool()> taking_;
    struct Pending {
        QByteArray bytes;                  // sent so far, and not yet understood
        qsizetype searched = 0;            // of `bytes`, looked through for the list's end
        std::optional<QStringList> files;  // once the list is whole: answered, awaiting confirmation
    };
    QHash<QLocalSocket *, Pending> pending_;  // each launch heard
};
