#pragma once

// A stand-in "xdg-open": the argument recorder (tests/app/argrecorder.cpp)
// linked as xdg-open into a folder of its own, which alone makes up PATH
// while the stand-in lives, so that what the program hands the desktop is
// recorded instead of opened. Header only, for the window's tests.

#include "stubfolder.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class StandInOpener {
public:
    // In `root`/bin, recording to `root`/record; `recorder` is the
    // recorder program's path.
    StandInOpener(const QString &root, const QString &recorder)
        : path_(qgetenv("PATH")), record_(root + QStringLiteral("/record"))
    {
        const QString bin = root + QStringLiteral("/bin");
        QDir().mkpath(bin);
        linked_ = QFile::link(recorder, bin + QStringLiteral("/xdg-open"));
        qputenv("PATH", QFile::encodeName(bin));
        qputenv("RECORD_TO", QFile::encodeName(record_));
    }
    ~StandInOpener() { qputenv("PATH", path_); }
    StandInOpener(const StandInOpener &) = delete;
    StandInOpener &operator=(const StandInOpener &) = delete;

    bool ready() const { return linked_; }

    // Forgets what was opened before.
    void clear() const { QFile::remove(record_); }

    // What the stand-in was handed next (waiting up to `timeoutMs` for it),
    // or "nothing"; each is read once.
    QString opened(int timeoutMs) const
    {
        if (!QTest::qWaitFor([this] { return QFile::exists(record_); }, timeoutMs))
            return QStringLiteral("nothing");
        // The record: the opener's folder, then its argument.
        const QString argument = QString::fromUtf8(StubFolder::read(record_)).split(QLatin1Char('\n')).value(1);
        clear();
        return argument;
    }

private:
    QByteArray path_;
    QString record_;
    bool linked_ = false;
};
