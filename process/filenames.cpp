/*
 * Converts file names between bytes and QString without loss, and wraps a few system calls so that
 * they use those bytes. decode() scans for valid UTF-8 runs and maps each stray byte to one lone
 * low surrogate; encode() walks the string the other way and turns those surrogates back. The
 * folder and stat helpers pass through this pair, so a name obtained from one can be given to
 * another.
 */
#include "filenames.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The 128 code units stand one for one for the bytes 0x80 to 0xFF; bytes below 0x80 are valid
// UTF-8 by themselves and never need one.
constexpr char16_t kFirstKept = 0xDC80;
constexpr char16_t kLastKept = 0xDCFF;

bool isKept(QChar c)
{
    return c.unicode() >= kFirstKept && c.unicode() <= kLastKept;
}

bool continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence at `b` (`left` bytes remain), or 0
// when the byte there starts none (overlong forms and surrogates included).
int sequenceLength(const unsigned char *b, qsizetype left)
{
    const unsigned char lead = b[0];
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && continuation(b[1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After 0xE0 a lower second byte would be an overlong form, and after 0xED a higher one
        // would be a surrogate. Refusing the latter keeps bytes that spell U+DC80 from being
        // confused with a kept byte.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return left >= 3 && continuation(b[1], low, high) && continuation(b[2]) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // The same for four bytes: 0xF0 excludes overlong forms, 0xF4 anything past U+10FFFF.
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return left >= 4 && continuation(b[1], low, high) && continuation(b[2]) && continuation(b[3]) ? 4 : 0;
    }
    return 0;
}

}  // namespace

namespace FileNames {

QString decode(const QByteArray &bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString name;
    name.reserve(bytes.size());
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype valid = 0;  // start of the valid run not yet appended
    qsizetype i = 0;
    while (i < size) {
        const int length = sequenceLength(b + i, size - i);
        if (length > 0) {
            i += length;
            continue;
        }
        // For "caf\xE9.wav" the scan stops at i = 3, since "." cannot continue 0xE9: "caf" is
        // appended, then U+DCE9 (0xDC80 + 0x69), and the next run starts at 4.
        name += QString::fromUtf8(bytes.constData() + valid, i - valid);
        name += QChar(char16_t(kFirstKept + (b[i] - 0x80)));
        valid = ++i;
    }
    name += QString::fromUtf8(bytes.constData() + valid, size - valid);
    return name;
}

bool holdsKeptBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A proper pair is skipped whole, because its low half may fall in the kept range: U+1F480
        // is D83D DC80 and holds no kept byte.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (isKept(c))
            return true;
    }
    return false;
}

QByteArray encode(const QString &name)
{
    if (!holdsKeptBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype valid = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!isKept(c))
            continue;
        bytes += QStringView(name).mid(valid, i - valid).toUtf8();
        // The reverse of decode(): U+DCE9 gives 0x69 + 0x80 = 0xE9.
        bytes += char(c.unicode() - kFirstKept + 0x80);
        valid = i + 1;
    }
    bytes += QStringView(name).mid(valid).toUtf8();
    return bytes;
}

QString shown(const QString &name)
{
    if (!holdsKeptBytes(name))
        return name;
    // Each replacement is one unit for one unit, so the indexes hold; the result no longer encodes
    // to the real name and is for display only.
    QString text = name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (isKept(text.at(i)))
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString currentFolder()
{
    QByteArray buffer(4096, Qt::Uninitialized);
    while (::getcwd(buffer.data(), static_cast<size_t>(buffer.size())) == nullptr) {
        // ERANGE means the buffer is too small, so it doubles (4096, 8192 and so on); any other
        // error gives an empty string.
        if (errno != ERANGE)
            return QString();
        buffer.resize(buffer.size() * 2);
    }
    return decode(QByteArray(buffer.constData()));
}

bool setCurrentFolder(const QString &folder)
{
    return !folder.isEmpty() && ::chdir(encode(folder).constData()) == 0;
}

Kind kindOf(const QString &path)
{
    struct stat st {};
    // Any failure of stat() counts as Missing, a folder that may not be searched included.
    if (path.isEmpty() || ::stat(encode(path).constData(), &st) != 0)
        return Kind::Missing;
    return S_ISREG(st.st_mode) ? Kind::Regular : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

}  // namespace FileNames
