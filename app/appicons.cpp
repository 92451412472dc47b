#include "appicons.h"

#include <QString>

// The icons live in a static library, whose resource object the linker
// drops unless something names it. Registering them at load time lets any
// window load ":/icons/..." directly.
static int registerIcons()
{
    Q_INIT_RESOURCE(icons);
    return 0;
}
static const int iconsRegistered = registerIcons();

QIcon mainWindowIcon()
{
    (void)iconsRegistered;
    return QIcon(QStringLiteral(":/icons/form1.xpm"));
}

QIcon aboutWindowIcon()
{
    (void)iconsRegistered;
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/form2-32.xpm"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/icons/form2-16.xpm"), QSize(16, 16));
    return icon;
}
