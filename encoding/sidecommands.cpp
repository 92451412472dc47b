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

std::optional<QString> SideCommands::listen(const QString &noms, QObject *context,
                                            std::function<void(const QString &)> noPlayer) const
{
    if (noms.isEmpty())
        return Messages::NothingToListen;
    const int error = launcher_.start(noms, ViewerFolder, context, [noms, noPlayer](bool succeeded) {
        if (!succeeded && noPlayer)
            noPlayer(Messages::NoPlayer + noms);
    });
    if (error != 0)
        return Messages::ListenError + QString::number(error);
    return std::nullopt;
}

void SideCommands::readme(const QString &res, QObject *context, std::function<void()> notShown) const
{
    const auto ended = [notShown](bool succeeded) {
        if (!succeeded && notShown)
            notShown();
    };
    if (launcher_.start(readmePath(res), ViewerFolder, context, ended) != 0 && notShown)
        notShown();
}
