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

std::optional<QString> SideCommands::listen(const QString &noms) const
{
    if (noms.isEmpty())
        return Messages::NothingToListen;
    const int error = launcher_.start(noms, ViewerFolder);
    if (error != 0)
        return Messages::ListenError + QString::number(error);
    return std::nullopt;
}

std::optional<QString> SideCommands::readme(const QString &res) const
{
    const int error = launcher_.start(readmePath(res), ViewerFolder);
    if (error != 0)
        return Messages::ReadmeError + QString::number(error);
    return std::nullopt;
}
