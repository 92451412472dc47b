#pragma once

#include <QString>
#include <QStringList>

// A finished encoder command line. `text` is the line as it reads when its
// pieces are joined; `arguments` is what the child really gets, program
// first, each path one argument whatever characters it holds.
struct CommandLine {
    QString text;
    QStringList arguments;

    bool operator==(const CommandLine &) const = default;
};
