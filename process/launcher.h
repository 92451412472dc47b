#pragma once

#include <QString>

#include <functional>

class QObject;

// Starts a program on one argument without waiting for it, as a desktop
// would open a document, and can tell later how it ended. The child is
// reaped when it ends, so none is left as a zombie, and it is never killed:
// it outlives the window that started it, and the program too.
class Launcher {
public:
    explicit Launcher(QString program = QStringLiteral("xdg-open"));

    // Called from the event loop once the program has ended: true when it
    // exited with status 0.
    using Ended = std::function<void(bool succeeded)>;

    // Returns 0 when the program started, otherwise the system's error
    // number (ENOENT for a program that does not exist, in PATH or at its
    // path). `ended`, when given, is called only while `context` exists.
    int start(const QString &argument, const QString &workingFolder, QObject *context = nullptr,
              Ended ended = {}) const;

    const QString &program() const { return program_; }

private:
    QString program_;
};
