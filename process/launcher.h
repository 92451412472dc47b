#pragma once

#include <QString>

// Starts a program on one argument without waiting for it, as a desktop
// would open a document. The child is reaped when it ends, so none is left
// as a zombie.
class Launcher {
public:
    explicit Launcher(QString program = QStringLiteral("xdg-open"));

    // Returns 0 when the program started, otherwise the system's error
    // number (ENOENT for a program that does not exist).
    int start(const QString &argument, const QString &workingFolder) const;

    const QString &program() const { return program_; }

private:
    QString program_;
};
