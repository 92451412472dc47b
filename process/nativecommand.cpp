/*
 * Prepares a program's arguments and environment as raw bytes in the parent, then has QProcess run
 * them in the child. The constructor builds one block of strings with two pointer arrays into it;
 * setUp() gives QProcess the ordinary command and installs a modifier that runs the caller's hook
 * and then exec(). All allocation is done before the fork, so exec() itself makes only system
 * calls.
 */
#include "nativecommand.h"

#include "filenames.h"

#include <QProcess>

#include <unistd.h>
#include <vector>

extern char **environ;

struct NativeCommand::Bytes {
    std::vector<QByteArray> strings;  // owns what the pointers point into
    std::vector<char *> argv;
    std::vector<char *> envp;
    QByteArray folder;                // entered by the child itself; empty: by QProcess

    // Returns only when execve() fails. There is no PATH search, so a bare program name is taken
    // relative to the current folder.
    void exec() const
    {
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0)
            ::_exit(127);  // never run the program elsewhere
        ::execve(argv.front(), argv.data(), envp.data());
    }
};

namespace {

QByteArray nameOf(const QByteArray &variable)
{
    const qsizetype equals = variable.indexOf('=');
    return equals < 0 ? variable : variable.left(equals);
}

}  // namespace

NativeCommand::NativeCommand(const QStringList &arguments, const QList<QByteArray> &variables, const QString &folder)
    : arguments_(arguments), folder_(folder)
{
    auto bytes = std::make_shared<Bytes>();
    QList<QByteArray> overridden;
    // Compared by whole name: setting "LANG=C" drops an inherited "LANG=fr" but leaves
    // "LANGUAGE=fr" alone.
    for (const QByteArray &variable : variables)
        overridden << nameOf(variable);
    for (const QString &argument : arguments)
        bytes->strings.push_back(FileNames::encode(argument));
    const std::size_t argumentCount = bytes->strings.size();
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const QByteArray variable(*entry);
        if (!overridden.contains(nameOf(variable)))
            bytes->strings.push_back(variable);
    }
    for (const QByteArray &variable : variables)
        bytes->strings.push_back(variable);
    // Pointers are taken only once every string is in place, since data() may detach a shared
    // array and give it a new buffer. Strings before argumentCount are arguments, the rest
    // environment.
    for (std::size_t i = 0; i < bytes->strings.size(); ++i)
        (i < argumentCount ? bytes->argv : bytes->envp).push_back(bytes->strings[i].data());
    bytes->argv.push_back(nullptr);
    bytes->envp.push_back(nullptr);
    // A folder Qt can spell is entered by QProcess, which reports a missing
    // one as a failed start.
    if (FileNames::holdsKeptBytes(folder))
        bytes->folder = FileNames::encode(folder);
    bytes_ = std::move(bytes);
}

void NativeCommand::setUp(QProcess &process, std::function<void()> beforeExec) const
{
    process.setProgram(arguments_.value(0));
    process.setArguments(arguments_.mid(1));
    // When the child enters the folder itself, QProcess must not be given it, as it would look for
    // a misspelt one.
    if (bytes_->folder.isEmpty())
        process.setWorkingDirectory(folder_);
    // The modifier shares ownership of the bytes, so the NativeCommand may be destroyed before the
    // process starts.
    process.setChildProcessModifier([bytes = bytes_, beforeExec = std::move(beforeExec)] {
        if (beforeExec)
            beforeExec();
        bytes->exec();
    });
}
