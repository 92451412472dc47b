/*
 * Builds a bold font in pixels from the first installed of three serif families, tried in order of
 * preference.
 */
#include "serifface.h"

#include <QFontDatabase>
#include <QStringList>

QString serifFamily()
{
    const QStringList installed = QFontDatabase::families();
    for (const char *family : {"MS Serif", "Liberation Serif", "DejaVu Serif"}) {
        const QString name = QString::fromLatin1(family);
        if (installed.contains(name, Qt::CaseInsensitive))
            return name;
    }
    // No known face: let the font matcher pick any serif.
    return QString();
}

QFont serifFace(int pixelSize)
{
    QFont font;
    const QString family = serifFamily();
    if (!family.isEmpty())
        font.setFamily(family);
    // With an empty family, this hint is what steers Qt's font matching towards a serif face.
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}
