#include "outputcopies.h"

#include "filenames.h"

#include "filelock.h"
#include "folderhandle.h"
#include "progressline.h"
#include "temporaryfiles.h"
#include "uniquefd.h"

#include <QFile>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name of the folder as the system keeps it.
std::string bytesOf(const QString &name)
{
    return FileNames::encode(name).toStdString();
}

// Whether the entry `now` is still the copy listed as `made`: the user's own
// regular file, same file, same size, same times. The status-change time
// moves with any rename, link or write and no user can set it back, so a
// file the user put at the copy's name never matches, even with the copy's
// size and modification time. An entry without it (written before the copy
// took its name) matches nothing.
bool isListedCopy(const FileIdentity &now, const FileIdentity &made)
{
    return now.regular() && now.ownedByUser() && made.changedNs != 0 && now.sameState(made);
}

// Writes all of `bytes` to `fd` and onto the disk.
bool writeAll(int fd, const QByteArray &bytes)
{
    QFile file;
    return file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) && file.write(bytes) == bytes.size()
        && file.flush() && ::fsync(fd) == 0;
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
    return ::isTemporaryName(bytesOf(name));
}

bool OutputCopies::isCopy(const QString &name) const
{
    const FolderHandle folder(bytesOf(chemin_));
    if (!folder.isOpen())
        return false;
    const List list = read(folder.fd());
    const auto entry = list.entries.constFind(name);
    return list.trusted && entry != list.entries.cend()
        && isListedCopy(FileIdentity::at(folder.fd(), bytesOf(name)), *entry);
}

OutputCopies::Result OutputCopies::make(const QString &source, const QString &name, const Progress &progress,
                                        FileLock *hold)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return Result::Failed;
    FolderHandle folder(bytesOf(chemin_));
    if (!folder.isOpen())
        return Result::Failed;
    const std::string target = bytesOf(name);
    // What stands at the name, told before a byte is copied and checked
    // again once the copy is done: nothing, or an earlier copy.
    const auto refusal = [&](const List &list) -> std::optional<Result> {
        if (list.foreign)
            return Result::ForeignList;
        const FileIdentity standing = FileIdentity::at(folder.fd(), target);
        if (standing.type == FileIdentity::Type::Missing)
            return std::nullopt;
        if (!standing.ownedByUser())
            return Result::ForeignFile;
        const auto entry = list.entries.constFind(name);
        if (!list.trusted || entry == list.entries.cend() || !isListedCopy(standing, *entry))
            return Result::Occupied;
        // An earlier copy, which a job may be using.
        const auto unchanged = [&](const FileIdentity &now) { return now.sameState(standing); };
        if (!FileLock::tryExclusive(folder.fd(), target, unchanged).isValid())
            return Result::Occupied;
        return std::nullopt;
    };
    if (const auto refused = refusal(read(folder.fd())))
        return *refused;

    // A FIFO or a device would block or never end: only regular files,
    // opened without waiting for a writer.
    QFile input;
    UniqueFd inputFd(::open(FileNames::encode(source).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!inputFd || ::fstat(inputFd.get(), &st) != 0 || !S_ISREG(st.st_mode)
        || !input.open(inputFd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return Result::Failed;
    inputFd.release();  // the QFile's to close now
    const qint64 total = st.st_size;
    const auto goOn = [&](qint64 copied) { return !progress || progress(copied, total); };
    if (!goOn(0))
        return Result::Stopped;
    // Held locked from its creation, removed with its holder on any way out.
    FileLock copy = FileLock::createTemporary(folder.fd(), "copie");
    QFile output;
    if (!copy.isValid() || !output.open(copy.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return Result::Failed;
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 got = input.read(block.data(), block.size());
        if (got < 0)
            return Result::Failed;
        if (got == 0)
            break;
        if (output.write(block.constData(), got) != got)
            return Result::Failed;
        copied += got;
        if (!goOn(copied))
            return Result::Stopped;
    }
    if (!output.flush() || ::fsync(copy.fd()) != 0)
        return Result::Failed;
    // The last moment a stop leaves nothing behind.
    if (!goOn(copied))
        return Result::Stopped;

    // The name is taken under the folder's lock: no other window reads or
    // writes the list in between.
    if (!folder.lock())
        return Result::Failed;
    List list = read(folder.fd());
    if (const auto refused = refusal(list))
        return *refused;
    const FileIdentity earlier = FileIdentity::at(folder.fd(), target);
    if (earlier.type != FileIdentity::Type::Missing) {
        // The program's earlier copy, removed first unless a job uses it.
        FileLock previous = FileLock::tryExclusive(folder.fd(), target,
                                                   [&](const FileIdentity &now) { return now.sameState(earlier); });
        if (!previous.isValid() || !previous.removeName())
            return Result::Occupied;
    }
    // Listed before it takes its name, so no copy is ever unlisted; the entry
    // is complete once the name is taken, which changes the file's status.
    FileIdentity pending = copy.identity();
    pending.changedNs = 0;
    list.entries.insert(name, pending);
    if (!write(folder.fd(), list.entries))
        return Result::Failed;
    const FileLock::Placed placed = copy.placeAs(target);
    if (placed != FileLock::Placed::Done) {
        // Something appeared at the name meanwhile: it stays.
        list.entries.remove(name);
        write(folder.fd(), list.entries);
        if (placed == FileLock::Placed::Failed)
            return Result::Failed;
        return FileIdentity::at(folder.fd(), target).ownedByUser() ? Result::Occupied : Result::ForeignFile;
    }
    list.entries.insert(name, copy.identity());
    write(folder.fd(), list.entries);
    if (hold && copy.share())
        *hold = std::move(copy);
    return Result::Copied;
}

void OutputCopies::cleanUp()
{
    FolderHandle folder(bytesOf(chemin_));
    if (!folder.isOpen())
        return;
    // Without the folder's lock the list is left as it is, and every copy
    // with it.
    if (folder.lock()) {
        const List list = read(folder.fd());
        QMap<QString, FileIdentity> kept = list.entries;
        for (auto entry = kept.begin(); entry != kept.end();) {
            const FileIdentity made = entry.value();
            const auto stillTheCopy = [&](const FileIdentity &now) { return isListedCopy(now, made); };
            const std::string name = bytesOf(entry.key());
            if (stillTheCopy(FileIdentity::at(folder.fd(), name))) {
                // A copy a job holds is in use: it stays listed for a later close.
                FileLock copy = FileLock::tryExclusive(folder.fd(), name, stillTheCopy);
                if (!copy.isValid() || !copy.removeName()) {
                    ++entry;
                    continue;
                }
            }
            entry = kept.erase(entry);
        }
        const std::string listFile = bytesOf(listName());
        if (list.trusted && kept.isEmpty()) {
            if (FileIdentity::at(folder.fd(), listFile).sameState(list.identity))
                ::unlinkat(folder.fd(), listFile.c_str(), 0);
        } else if (list.trusted && kept != list.entries) {
            write(folder.fd(), kept);
        }
    }
    // Its maker holds a temporary file while it works: one locked elsewhere stays.
    removeUnusedTemporaries(folder);
}

// One line a copy: device, inode, size, last write, last status change,
// name (escaped as in the progress lines), separated by tabs.
OutputCopies::List OutputCopies::read(int folder) const
{
    List list;
    const std::string name = bytesOf(listName());
    const FileIdentity standing = FileIdentity::at(folder, name);
    if (standing.type == FileIdentity::Type::Missing)
        return list;
    // Another user's list is never believed, and cannot be replaced in a
    // sticky folder: no copy can be listed there.
    if (!standing.ownedByUser()) {
        list.foreign = true;
        return list;
    }
    // A link at the list's name, or a list others may write, is not the
    // program's: not read, and replaced by the next list written.
    if (!standing.regular() || (standing.mode & (S_IWGRP | S_IWOTH)) != 0)
        return list;
    QFile file;
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !FileIdentity::of(st).sameState(standing)
        || !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return list;
    fd.release();  // the QFile's to close now
    list.trusted = true;
    list.identity = standing;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 6)
            continue;
        bool ok[5] = {};
        FileIdentity identity;
        identity.type = FileIdentity::Type::Regular;
        identity.device = fields[0].toULongLong(&ok[0]);
        identity.inode = fields[1].toULongLong(&ok[1]);
        identity.size = fields[2].toLongLong(&ok[2]);
        identity.modifiedNs = fields[3].toLongLong(&ok[3]);
        identity.changedNs = fields[4].toLongLong(&ok[4]);
        const std::optional<std::string> entry = progressline::unescape(fields[5].toStdString());
        if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]) || !entry || entry->empty())
            continue;
        const QString decoded = FileNames::decode(QByteArray::fromStdString(*entry));
        if (!decoded.contains(QLatin1Char('/')))
            list.entries.insert(decoded, identity);
    }
    return list;
}

bool OutputCopies::write(int folder, const QMap<QString, FileIdentity> &entries) const
{
    QByteArray text;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        const FileIdentity &id = entry.value();
        text += QByteArray::number(id.device) + '\t' + QByteArray::number(id.inode) + '\t'
            + QByteArray::number(id.size) + '\t' + QByteArray::number(id.modifiedNs) + '\t'
            + QByteArray::number(id.changedNs) + '\t'
            + QByteArray::fromStdString(progressline::escape(FileNames::encode(entry.key()).toStdString())) + '\n';
    }
    FileLock list = FileLock::createTemporary(folder, "liste");
    return list.isValid() && writeAll(list.fd(), text) && list.placeOver(bytesOf(listName()));
}
