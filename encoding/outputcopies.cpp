#include "outputcopies.h"

#include "filenames.h"
#include "progressline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What says that a file is still the copy that was made. The entry's own
// change time is left out: renaming the copy into place changes it.
bool sameCopy(const FileIdentity &now, const FileIdentity &made)
{
    return now.regular() && now.device == made.device && now.inode == made.inode && now.size == made.size
        && now.modifiedNs == made.modifiedNs;
}

QString temporaryTemplate(const QString &chemin, const char *what)
{
    return chemin + QStringLiteral("/.encodage-") + QLatin1String(what) + QStringLiteral("-XXXXXX.part");
}

// Moves a finished temporary file over `target`. rename() replaces the
// entry itself, a link included, and never writes through it.
bool commit(QTemporaryFile &file, const QString &target)
{
    if (!file.flush() || ::fsync(file.handle()) != 0)
        return false;
    file.close();
    if (std::rename(FileNames::encode(file.fileName()).constData(), FileNames::encode(target).constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}

}  // namespace

OutputCopies::OutputCopies(QString chemin) : chemin_(std::move(chemin)) {}

const QString &OutputCopies::listName()
{
    static const QString name = QStringLiteral(".encodeur-copies");
    return name;
}

bool OutputCopies::isTemporaryName(const QString &name)
{
    static const QString head = QStringLiteral(".encodage-");
    static const QString tail = QStringLiteral(".part");
    return name.size() > head.size() + tail.size() && name.startsWith(head) && name.endsWith(tail);
}

bool OutputCopies::isCopy(const QString &name) const
{
    const QMap<QString, FileIdentity> entries = read();
    const auto entry = entries.constFind(name);
    return entry != entries.cend() && sameCopy(FileIdentity::of(pathOf(name)), *entry);
}

OutputCopies::Result OutputCopies::make(const QString &source, const QString &name, const Progress &progress)
{
    if (chemin_.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return Result::Failed;
    const QString target = pathOf(name);
    if (FileIdentity::of(target).type != FileIdentity::Type::Missing && !isCopy(name))
        return Result::Occupied;

    // A FIFO or a device would block or never end: only regular files.
    if (FileNames::kindOf(source) != FileNames::Kind::Regular)
        return Result::Failed;
    // Opened through its bytes: QFile would spell a name that is not UTF-8 wrong.
    const int fd = ::open(FileNames::encode(source).constData(), O_RDONLY | O_CLOEXEC);
    QFile input;
    if (fd < 0 || !input.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return Result::Failed;
    }
    const qint64 total = input.size();
    const auto goOn = [&](qint64 copied) { return !progress || progress(copied, total); };
    QTemporaryFile copy(temporaryTemplate(chemin_, "copie"));
    if (!goOn(0))
        return Result::Stopped;
    if (!copy.open())
        return Result::Failed;
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 got = input.read(block.data(), block.size());
        if (got < 0)
            return Result::Failed;
        if (got == 0)
            break;
        if (copy.write(block.constData(), got) != got)
            return Result::Failed;
        copied += got;
        if (!goOn(copied))
            return Result::Stopped;  // the temporary file goes with `copy`
    }
    if (!copy.flush() || ::fsync(copy.handle()) != 0)
        return Result::Failed;
    // The last moment a stop leaves nothing behind.
    if (!goOn(copied))
        return Result::Stopped;

    // Listed before it takes its name: no copy is ever unlisted.
    QMap<QString, FileIdentity> entries = read();
    entries.insert(name, FileIdentity::of(copy.fileName()));
    if (!write(entries))
        return Result::Failed;
    if (!commit(copy, target)) {
        entries.remove(name);
        write(entries);
        return Result::Failed;
    }
    return Result::Copied;
}

void OutputCopies::cleanUp(bool encoderRunning)
{
    if (chemin_.isEmpty())
        return;
    QMap<QString, FileIdentity> entries = read();
    for (auto entry = entries.begin(); entry != entries.end();) {
        const QString path = pathOf(entry.key());
        // Removed through its bytes: QFile would miss a name that is not UTF-8.
        if (sameCopy(FileIdentity::of(path), entry.value()) && ::unlink(FileNames::encode(path).constData()) != 0) {
            ++entry;  // kept for the next close
            continue;
        }
        entry = entries.erase(entry);
    }
    if (entries.isEmpty()) {
        if (FileIdentity::of(pathOf(listName())).regular())
            QFile::remove(pathOf(listName()));
    } else {
        write(entries);
    }
    if (!encoderRunning)
        removeTemporaryFiles();
}

void OutputCopies::removeTemporaryFiles() const
{
    const QDir folder(chemin_, QString(), QDir::Name, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : folder.entryList()) {
        if (isTemporaryName(name) && FileIdentity::of(pathOf(name)).regular())
            QFile::remove(pathOf(name));
    }
}

// One line a copy: device, inode, size, last change, name (escaped as in
// the progress lines), separated by tabs.
QMap<QString, FileIdentity> OutputCopies::read() const
{
    QMap<QString, FileIdentity> entries;
    const QString path = pathOf(listName());
    // A link standing at the list's name is not the program's list.
    if (chemin_.isEmpty() || !FileIdentity::of(path).regular())
        return entries;
    QFile list(path);
    if (!list.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 5)
            continue;
        bool ok[4] = {};
        FileIdentity identity;
        identity.type = FileIdentity::Type::Regular;
        identity.device = fields[0].toULongLong(&ok[0]);
        identity.inode = fields[1].toULongLong(&ok[1]);
        identity.size = fields[2].toLongLong(&ok[2]);
        identity.modifiedNs = fields[3].toLongLong(&ok[3]);
        const std::optional<std::string> name = progressline::unescape(fields[4].toStdString());
        if (!(ok[0] && ok[1] && ok[2] && ok[3]) || !name || name->empty())
            continue;
        const QString decoded = FileNames::decode(QByteArray::fromStdString(*name));
        if (!decoded.contains(QLatin1Char('/')))
            entries.insert(decoded, identity);
    }
    return entries;
}

bool OutputCopies::write(const QMap<QString, FileIdentity> &entries) const
{
    QByteArray text;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        const FileIdentity &id = entry.value();
        text += QByteArray::number(id.device) + '\t' + QByteArray::number(id.inode) + '\t'
            + QByteArray::number(id.size) + '\t' + QByteArray::number(id.modifiedNs) + '\t'
            + QByteArray::fromStdString(progressline::escape(FileNames::encode(entry.key()).toStdString())) + '\n';
    }
    QTemporaryFile list(temporaryTemplate(chemin_, "liste"));
    return list.open() && list.write(text) == text.size() && commit(list, pathOf(listName()));
}
