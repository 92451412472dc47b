#include "frenchtexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <cstring>

namespace {

// What the file dialog's "Type" column shows for folders, drives and files
// without a known type: Qt's French translations do not cover the class.
class FrenchFallback : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (context == nullptr || sourceText == nullptr)
            return QString();
        const auto is = [](const char *a, const char *b) { return std::strcmp(a, b) == 0; };
        if (is(context, "QAbstractFileIconProvider")) {
            if (is(sourceText, "Folder") || is(sourceText, "File Folder"))
                return QStringLiteral("Dossier");
            if (is(sourceText, "File"))
                return QStringLiteral("Fichier");
            if (is(sourceText, "%1 File"))
                return QStringLiteral("Fichier %1");
            if (is(sourceText, "Drive"))
                return QStringLiteral("Lecteur");
        }
        return QString();
    }
};

void installFrenchFallback()
{
    static QPointer<QTranslator> installed;
    if (installed.isNull()) {
        installed = new FrenchFallback(QCoreApplication::instance());
        QCoreApplication::installTranslator(installed);
    }
}

}  // namespace

QTranslator *installQtFrench()
{
    const QLocale french(QLocale::French, QLocale::France);
    QLocale::setDefault(french);
    // Installed first, so that Qt's own translations, searched first, win
    // wherever they have a text.
    installFrenchFallback();
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(french, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}
