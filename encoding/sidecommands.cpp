/*
 * Hands files and folders to the desktop through the Launcher and turns its failures into
 * messages. listen() and showFolder() share open() and differ in their texts: a failed start is
 * the return value, a later failure goes to the callback. readme() sends both to one callback,
 * since its caller has the same thing to do in either case.
 */
#include "sidecommands.h"

#include "messages.h"

namespace {
// The root stands in for the drive root a desktop starts viewers in: it
// always exists, so a start never fails for want of a working folder.
const QString ViewerFolder = QStringLiteral("/");
}  // namespace

SideCommands::SideCommands(Launcher launcher) : launcher_(std::move(launcher)) {}

QString SideCommands::readmePath(const QString &res)
{
    return res + QStringLiteral("lisez.moi");
}

std::optional<QString> SideCommands::open(const QString &path, QObject *context, const QString &startError,
                                          const QString &notOpened,
                                          std::function<void(const QString &)> failed) const
{
    // The lambda captures copies, because it may run after open() has returned and its reference
    // parameters are gone. An empty callback is allowed: the late failure then goes untold.
    const int error = launcher_.start(path, ViewerFolder, context, [path, notOpened, failed](bool succeeded) {
        if (!succeeded && failed)
            failed(notOpened + path);
    });
    if (error != 0)
        return startError + QString::number(error);
    return std::nullopt;
}

std::optional<QString> SideCommands::listen(const QString &noms, QObject *context,
                                            std::function<void(const QString &)> noPlayer) const
{
    if (noms.isEmpty())
        return Messages::NothingToListen;
    return open(noms, context, Messages::ListenError, Messages::NoPlayer, std::move(noPlayer));
}

std::optional<QString> SideCommands::showFolder(const QString &folder, QObject *context,
                                                std::function<void(const QString &)> notShown) const
{
    return open(folder, context, Messages::FolderError, Messages::NoFolderViewer, std::move(notShown));
}

void SideCommands::readme(const QString &res, QObject *context, std::function<void()> notShown) const
{
    const auto ended = [notShown](bool succeeded) {
        if (!succeeded && notShown)
            notShown();
    };
    // `ended` covers an opener that fails later, this condition one that never started.
    if (launcher_.start(readmePath(res), ViewerFolder, context, ended) != 0 && notShown)
        notShown();
}
