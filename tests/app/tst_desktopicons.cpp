// The desktop's icons of the program (hicolor theme) against the main
// window's icon: the same picture at 32 pixels, the same colours at every size.

#include "appicons.h"

#include <QImage>
#include <QSet>
#include <QtTest>

namespace {

QImage windowIcon()
{
    return mainWindowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage hicolor(int size)
{
    return QImage(QStringLiteral(HICOLOR_DIR "/%1x%1/main.png").arg(size)).convertToFormat(QImage::Format_ARGB32);
}

// The opaque colours of a picture; every pixel is either opaque or clear.
QSet<QRgb> colours(const QImage &image, bool *onlyOpaqueOrClear)
{
    QSet<QRgb> found;
    *onlyOpaqueOrClear = true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255)
                found.insert(pixel);
            else if (qAlpha(pixel) != 0)
                *onlyOpaqueOrClear = false;
        }
    return found;
}

}  // namespace

class TestDesktopIcons : public QObject {
    Q_OBJECT

private slots:
    void sameAsTheWindowAt32();
    void sameColoursAtEverySize_data();
    void sameColoursAtEverySize();
};

void TestDesktopIcons::sameAsTheWindowAt32()
{
    const QImage window = windowIcon();
    const QImage desktop = hicolor(32);
    QCOMPARE(desktop.size(), QSize(32, 32));
    QCOMPARE(window.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb a = window.pixel(x, y);
            const QRgb b = desktop.pixel(x, y);
            // Clear pixels may differ in their hidden colour.
            if (qAlpha(a) == 0 && qAlpha(b) == 0)
                continue;
            QVERIFY2(a == b, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
}

void TestDesktopIcons::sameColoursAtEverySize_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 32, 48, 64, 128, 256})
        QTest::addRow("%d px", size) << size;
}

void TestDesktopIcons::sameColoursAtEverySize()
{
    QFETCH(int, size);
    bool windowClean = false;
    bool iconClean = false;
    const QSet<QRgb> palette = colours(windowIcon(), &windowClean);
    const QImage icon = hicolor(size);
    QCOMPARE(icon.size(), QSize(size, size));
    const QSet<QRgb> used = colours(icon, &iconClean);
    QVERIFY(iconClean);
    QVERIFY2(palette.contains(used), "a colour the window's icon does not have");
    // The disc, its rim and the note are all there.
    QVERIFY(used.size() >= 4);
    // A disc filling the picture: the centre row is opaque from edge to edge
    // but for the outermost pixels.
    QCOMPARE(qAlpha(icon.pixel(1, size / 2)), 255);
    QCOMPARE(qAlpha(icon.pixel(size - 2, size / 2)), 255);
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
}

QTEST_MAIN(TestDesktopIcons)
#include "tst_desktopicons.moc"
