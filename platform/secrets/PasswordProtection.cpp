/*
 * Seals passwords with a random key held in a file and opens them again, alone or inside
 * connection texts. machineKey yields the key for both directions, but only sealing may make a
 * missing one. A sealed password is Base64 of nonce, authentication tag and ciphertext, in that
 * order. Whether a text is sealed is decided by trying to open it with this key, not by a marker,
 * and the connection text functions apply that test to each password value that DbConnectText
 * hands them.
 */
#include "platform/secrets/PasswordProtection.h"

#include "platform/paths/QuensorHome.h"
#include "platform/sql/DbConnectText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using MachineKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// sodium_init runs once, on the first call, and its outcome is kept. It returns 1 when the library
// was already set up, so only a negative result is a failure.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Reads the key file: a regular file of exactly the key's size. A file that others may read is made
// owner-only again.
bool readKeyFile(const QString &path, MachineKey &key)
{
    // The checks use the open descriptor, not the path, so they concern the very file that is then
    // read. O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == off_t(key.size());
    // Mode 0644, for example, leaves 044 under this mask and is set to 0600. If that fails, the
    // key is not used.
    if (ok && (info.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0600) == 0;
    if (ok) {
        size_t done = 0;
        // A read may return fewer bytes than asked for or be interrupted by a signal, so it goes
        // on until the key is full. An early end of file leaves done short and the result false.
        while (done < key.size()) {
            const ssize_t got = ::read(fd, key.data() + done, key.size() - done);
            if (got <= 0) {
                if (got < 0 && errno == EINTR)
                    continue;
                break;
            }
            done += size_t(got);
        }
        ok = done == key.size();
    }
    ::close(fd);
    return ok;
}

// Makes a new key file. The key is written to an owner-only temporary file that is then linked into
// place, so that two programs starting at once never see half a key, and the first one made wins.
bool makeKeyFile(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    MachineKey key;
    crypto_secretbox_keygen(key.data());
    // mkstemp fills in the X's in place. The temporary file shares the folder with the final one
    // because a hard link cannot cross file systems.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        sodium_memzero(key.data(), key.size());
        return false;
    }
    ::fchmod(fd, 0600);
    const bool written = ::write(fd, key.data(), key.size()) == ssize_t(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(key.data(), key.size());
    // link does not replace an existing file. EEXIST means that another program's key is already
    // in place, which counts as success: machineKey reads the file afterwards, so both programs
    // use the same key.
    const bool linked = written && (::link(temporary.constData(), QFile::encodeName(path).constData()) == 0
                                    || errno == EEXIST);
    ::unlink(temporary.constData());
    return linked;
}

// The machine key; made first when create is set and there is none yet.
bool machineKey(MachineKey &key, bool create)
{
    if (!sodiumReady())
        return false;
    const QString path = PasswordKeyFile();
    if (readKeyFile(path, key))
        return true;
    // A key file that exists but could not be read is not replaced, since passwords sealed with
    // the old key could not be opened with a new one.
    if (!create || QFileInfo::exists(path))
        return false;
    // The caller reports a password it could not protect.
    return makeKeyFile(path) && readKeyFile(path, key);
}

} // namespace

QString PasswordKeyFile()
{
    return platform::quensorHome() + QStringLiteral("/Keys/SourcePasswords.key");
}

std::optional<QString> ProtectPassword(const QString &password)
{
    if (password.isEmpty())
        return QString();
    MachineKey key;
    if (!machineKey(key, true))
        return std::nullopt;
    const QByteArray plain = password.toUtf8();
    // The nonce takes 24 bytes and the tag 16, so a password of 8 bytes gives 48 bytes, or 64
    // Base64 characters.
    QByteArray sealed(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // Each sealing needs a fresh nonce under the same key, so the same password gives a different
    // text each time. The nonce is no secret and travels in front.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          size_t(plain.size()), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    return QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> UnprotectPassword(const QString &stored)
{
    if (stored.isEmpty())
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype overhead = qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // Anything shorter than nonce and tag cannot be a sealed password, and the check keeps the
    // size of plain below from going negative.
    if (!decoded || decoded.decoded.size() < overhead)
        return std::nullopt;
    MachineKey key;
    if (!machineKey(key, false))
        return std::nullopt;
    const QByteArray &sealed = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, '\0');
    const bool opened =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce, key.data())
        == 0;
    sodium_memzero(key.data(), key.size());
    // The tag did not match: the text was changed, was sealed with another key, or merely happens
    // to be valid Base64.
    if (!opened)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

QString ReadStoredPassword(const QString &stored)
{
    return UnprotectPassword(stored).value_or(stored);
}

std::optional<QString> ProtectConnectText(const QString &text)
{
    bool protectedAll = true;
    const QString stored = platform::DbConnectText::withPasswords(text, [&protectedAll](const QString &password) {
        // A value that opens is already sealed; sealing it again would wrap it twice, and one
        // reading would not bring the password back.
        if (UnprotectPassword(password))
            return password;
        const std::optional<QString> protectedForm = ProtectPassword(password);
        protectedAll = protectedAll && protectedForm.has_value();
        return protectedForm.value_or(QString());
    });
    if (!protectedAll)
        return std::nullopt;
    return stored;
}

QString ReadStoredConnectText(const QString &stored)
{
    return platform::DbConnectText::withPasswords(stored, [](const QString &value) { return ReadStoredPassword(value); });
}

bool HoldsClearPassword(const QString &stored)
{
    bool clear = false;
    // Used only to visit the password values: each is handed back unchanged and the resulting text
    // is ignored. An empty password counts as nothing to protect.
    platform::DbConnectText::withPasswords(stored, [&clear](const QString &value) {
        clear = clear || (!value.isEmpty() && !UnprotectPassword(value));
        return value;
    });
    return clear;
}
