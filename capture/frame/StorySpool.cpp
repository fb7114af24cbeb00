#include "capture/frame/StorySpool.h"

#include "common/FileAt.h"
#include "common/FileStamp.h"
#include "common/OwnerOnlyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

const QString kExtension = QStringLiteral(".item");
const QString kSetAside = QStringLiteral("Set aside");
const QString kLogName = QStringLiteral("Items.log");
constexpr int kNumberWidth = 12;

// The log's head: its mark, the last number given when it was last emptied, and their checksum.
constexpr char kMagic[8] = {'Q', 'N', 'S', 'P', 'O', 'O', 'L', '1'};
constexpr qint64 kHeaderBytes = 20;
// A record's head: its kind, its texts' size, the item's number, when it was written (ms since the
// epoch, UTC), and the checksum of the head before it and of the texts.
constexpr qint64 kRecordHead = 28;
constexpr quint32 kItemRecord = 1;
constexpr quint32 kRemovalRecord = 2;
constexpr qint64 kMostItemBytes = qint64(1) << 30;
// Emptied once nothing waits and it has grown this far: a story filed straight from the line then costs
// an append and a removal record, and the log a truncation every few hundred stories.
constexpr qint64 kEmptyFrom = 1024 * 1024;
// Written again without its removed items once they are this much and more than what still waits.
constexpr qint64 kCompactFrom = 8 * 1024 * 1024;

// Owner-only: a spooled story may hold text the station has not published.
constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool isItemName(const QString &name)
{
    if (!name.endsWith(kExtension) || name.size() != kNumberWidth + kExtension.size())
        return false;
    for (qsizetype i = 0; i < kNumberWidth; ++i)
        if (!name.at(i).isDigit())
            return false;
    return true;
}

qint64 numberOf(const QString &name)
{
    return name.left(kNumberWidth).toLongLong();
}

QString numberedName(qint64 number)
{
    return QStringLiteral("%1").arg(number, kNumberWidth, 10, QLatin1Char('0')) + kExtension;
}

quint32 checksum(const char *bytes, qint64 size, quint32 crc = 0)
{
    return quint32(crc32(crc, reinterpret_cast<const Bytef *>(bytes), uInt(size)));
}

QByteArray encodedPath(const QString &path)
{
    return QFile::encodeName(path);
}

using Stamp = FileStamp;

// The stamp of the file or folder open as fd while it is still on disk under some name; nothing once it
// was removed (or replaced by a rename over it), which only a look at its path then tells.
std::optional<Stamp> stampWhileLinked(int fd)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0)
        return std::nullopt;
    return FileStamp::Of(info);
}

struct Entry
{
    bool inLog = false;
    qint64 offset = 0;   // of its record in the log
    qint64 bytes = 0;    // it takes on disk
    QDateTime written;
};

// What this process knows of one spool folder.
struct Log
{
    Log() = default;
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;
    ~Log() { closeFile(); }

    void closeFile()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int fd = -1;
    Stamp file;                     // the log as last read or written
    Stamp folder;                   // the folder as last listed
    qint64 end = 0;                 // the end of its last whole record
    qint64 removedBytes = 0;        // of records that no longer count
    qint64 lastNumber = 0;          // the highest number given, in the log, the folder or set aside
    QByteArray header;              // the log's head as last read or written: it changes when it is emptied
    std::map<qint64, Entry> items;  // what waits, by number: the arrival order
};

QMutex logsLock;
std::map<QString, Log> logs;

QString logPath(const QString &folder)
{
    return folder + QLatin1Char('/') + kLogName;
}

bool makeFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return false;
    if (!info.exists() && !QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, kOwnerOnlyFolder);
}

QByteArray headerBytes(qint64 lastNumber)
{
    QByteArray header(kHeaderBytes, '\0');
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    qToLittleEndian<quint64>(quint64(lastNumber), header.data() + 8);
    qToLittleEndian<quint32>(checksum(header.constData(), 16), header.data() + 16);
    return header;
}

QByteArray recordBytes(quint32 kind, qint64 number, const QDateTime &written, const QByteArray &texts)
{
    QByteArray record(kRecordHead + texts.size(), '\0');
    qToLittleEndian<quint32>(kind, record.data());
    qToLittleEndian<quint32>(quint32(texts.size()), record.data() + 4);
    qToLittleEndian<quint64>(quint64(number), record.data() + 8);
    qToLittleEndian<qint64>(written.toMSecsSinceEpoch(), record.data() + 16);
    std::memcpy(record.data() + kRecordHead, texts.constData(), size_t(texts.size()));
    qToLittleEndian<quint32>(checksum(texts.constData(), texts.size(), checksum(record.constData(), 24)),
                             record.data() + 24);
    return record;
}

struct Record
{
    quint32 kind = 0;
    qint64 number = 0;
    QDateTime written;
    QByteArray texts;
};

// The whole record at the offset; nothing for a record cut short or not one.
std::optional<Record> readRecord(int fd, qint64 offset, qint64 fileSize)
{
    char head[kRecordHead];
    if (offset + kRecordHead > fileSize || !ReadAllAt(fd, head, kRecordHead, offset))
        return std::nullopt;
    Record record;
    record.kind = qFromLittleEndian<quint32>(head);
    const qint64 size = qFromLittleEndian<quint32>(head + 4);
    record.number = qint64(qFromLittleEndian<quint64>(head + 8));
    if ((record.kind != kItemRecord && record.kind != kRemovalRecord) || size > kMostItemBytes
        || offset + kRecordHead + size > fileSize || record.number <= 0)
        return std::nullopt;
    record.texts.resize(size);
    if (!ReadAllAt(fd, record.texts.data(), size, offset + kRecordHead))
        return std::nullopt;
    if (checksum(record.texts.constData(), size, checksum(head, 24)) != qFromLittleEndian<quint32>(head + 24))
        return std::nullopt;
    record.written = QDateTime::fromMSecsSinceEpoch(qFromLittleEndian<qint64>(head + 16), Qt::UTC);
    return record;
}

// Reads the log's records from its last whole one on; from the start when it is read anew. Nothing is
// written: what follows the last whole record waits for the next write, which cuts it off.
void readLog(Log &log, bool anew)
{
    const Stamp file = FileStamp::OfFile(log.fd);
    if (anew) {
        std::erase_if(log.items, [](const auto &item) { return item.second.inLog; });
        log.end = 0;
        log.removedBytes = 0;
        log.header.clear();
        QByteArray header(kHeaderBytes, '\0');
        if (file.size < kHeaderBytes || !ReadAllAt(log.fd, header.data(), kHeaderBytes, 0)
            || std::memcmp(header.constData(), kMagic, sizeof kMagic) != 0) {
            log.file = file;
            return;
        }
        if (checksum(header.constData(), 16) == qFromLittleEndian<quint32>(header.constData() + 16))
            log.lastNumber = qMax(log.lastNumber, qint64(qFromLittleEndian<quint64>(header.constData() + 8)));
        log.header = header;
        log.end = kHeaderBytes;
    }
    while (const std::optional<Record> record = readRecord(log.fd, log.end, file.size)) {
        const qint64 bytes = kRecordHead + record->texts.size();
        if (record->kind == kItemRecord) {
            log.items[record->number] = Entry{true, log.end, bytes, record->written};
            log.lastNumber = qMax(log.lastNumber, record->number);
        } else {
            const auto removed = log.items.find(record->number);
            if (removed != log.items.end() && removed->second.inLog) {
                log.removedBytes += removed->second.bytes;
                log.items.erase(removed);
            }
            log.removedBytes += bytes;
        }
        log.end += bytes;
    }
    log.file = file;
}

// The items of the one file per item form, and the numbers set aside, which are never given again.
void listFolder(const QString &folder, Log &log)
{
    std::erase_if(log.items, [](const auto &item) { return !item.second.inLog; });
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*") + kExtension}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        if (!isItemName(file.fileName()))
            continue;
        const qint64 number = numberOf(file.fileName());
        log.items.try_emplace(number, Entry{false, 0, file.size(), file.lastModified()});
        log.lastNumber = qMax(log.lastNumber, number);
    }
    const QStringList setAside =
        QDir(folder + QLatin1Char('/') + kSetAside).entryList({QStringLiteral("*") + kExtension}, QDir::Files, QDir::Name);
    if (!setAside.isEmpty() && isItemName(setAside.last()))
        log.lastNumber = qMax(log.lastNumber, numberOf(setAside.last()));
}

// Brings what is known of the folder up to what is on disk.
Log &refreshed(const QString &folder)
{
    Log &log = logs.try_emplace(folder).first->second;
    const Stamp folderNow = FileStamp::OfPath(folder);
    if (!folderNow.exists) {
        log.closeFile();
        log.items.clear();
        log.file = log.folder = Stamp();
        log.end = log.removedBytes = 0;
        return log;
    }
    // Another process's appends show in the file held open; a log it made or put in place changes the
    // folder, or leaves the file held open unlinked, and only then is its path looked up (a look at the
    // log's path for every append and removal was a cost of its own). The folder's path is looked at each
    // time, as only that tells a folder moved away and another put in its place.
    const std::optional<Stamp> held = folderNow == log.folder ? stampWhileLinked(log.fd) : std::nullopt;
    if (!(folderNow == log.folder)) {
        listFolder(folder, log);
        log.folder = folderNow;
    }
    const Stamp fileNow = held ? *held : FileStamp::OfPath(logPath(folder));
    if (fileNow == log.file && (log.fd >= 0 || !fileNow.exists))
        return log;
    // Grown by appends alone when its head is the same: another process that emptied it wrote its head
    // again.
    QByteArray header(kHeaderBytes, '\0');
    const bool sameFile = log.fd >= 0 && fileNow.exists && fileNow.device == log.file.device
                          && fileNow.inode == log.file.inode && fileNow.size > log.file.size && !log.header.isEmpty()
                          && ReadAllAt(log.fd, header.data(), kHeaderBytes, 0) && header == log.header;
    if (sameFile) {
        readLog(log, false);
        return log;
    }
    log.closeFile();
    if (fileNow.exists)
        log.fd = ::open(encodedPath(logPath(folder)).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (log.fd < 0) {
        std::erase_if(log.items, [](const auto &item) { return item.second.inLog; });
        log.file = fileNow;
        log.end = log.removedBytes = 0;
        return log;
    }
    readLog(log, true);
    return log;
}

bool failed(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// The log open for writing, ending with its last whole record: a record a kill or a full disk cut short is
// taken off, its bytes kept in "Set aside" for a person to look at.
bool openForWriting(const QString &folder, Log &log, QString *error)
{
    const QString path = logPath(folder);
    if (log.fd < 0) {
        if (!makeFolder(folder))
            return failed(error, "The spool folder " + folder + " could not be made owner-only");
        log.fd = ::open(encodedPath(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (log.fd < 0)
            return failed(error, "The spool file " + path + " could not be opened: "
                                     + QString::fromLocal8Bit(std::strerror(errno)));
        readLog(log, true);
        log.folder = FileStamp::OfPath(folder);
    }
    const qint64 size = FileStamp::OfFile(log.fd).size;
    if (size <= log.end)
        return true;
    QByteArray rest(size - log.end, '\0');
    if (ReadAllAt(log.fd, rest.data(), rest.size(), log.end)) {
        const QString aside = folder + QLatin1Char('/') + kSetAside;
        if (!makeFolder(aside)
            || !WriteOwnerOnlyFile(aside + QLatin1Char('/') + kLogName + QLatin1Char('.') + QString::number(log.end)
                                       + QStringLiteral(".unreadable"),
                                   rest, false))
            return failed(error, "The unreadable end of the spool file " + path + " could not be set aside");
    }
    if (::ftruncate(log.fd, log.end) != 0)
        return failed(error, "The spool file " + path + " could not be cut back to its last whole item");
    log.file = FileStamp::OfFile(log.fd);
    return true;
}

// Appends one record whole, or nothing: a write the disk refused half-way is taken back.
bool appendRecord(const QString &folder, Log &log, const QByteArray &record, QString *error)
{
    const QByteArray header = log.end == 0 ? headerBytes(log.lastNumber) : QByteArray();
    const QByteArray bytes = header + record;
    if (!WriteAllAt(log.fd, bytes.constData(), bytes.size(), log.end)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (::ftruncate(log.fd, log.end) != 0) {
            // Left as it is, the next write cuts it off.
        }
        log.file = FileStamp::OfFile(log.fd);
        return failed(error, "The spool file " + logPath(folder) + " could not be written: " + reason);
    }
    if (!header.isEmpty())
        log.header = header;
    log.end += bytes.size();
    log.file = FileStamp::OfFile(log.fd);
    return true;
}

// Written again with what still waits alone, through a file beside it renamed over it: a kill leaves the
// one or the other whole.
void compact(const QString &folder, Log &log)
{
    const QString path = logPath(folder);
    const QString fresh = path + QStringLiteral(".new");
    const int fd = ::open(encodedPath(fresh).constData(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    QByteArray bytes = headerBytes(log.lastNumber);
    std::map<qint64, qint64> offsets;
    bool whole = true;
    for (const auto &[number, entry] : log.items) {
        if (!entry.inLog)
            continue;
        QByteArray record(entry.bytes, '\0');
        if (!ReadAllAt(log.fd, record.data(), record.size(), entry.offset)) {
            whole = false;
            break;
        }
        offsets[number] = bytes.size();
        bytes += record;
    }
    // Synced before the rename: a power cut after it must find the waiting items in the new file.
    if (!whole || !WriteAllAt(fd, bytes.constData(), bytes.size(), 0) || ::fdatasync(fd) != 0
        || ::rename(encodedPath(fresh).constData(), encodedPath(path).constData()) != 0) {
        ::close(fd);
        ::unlink(encodedPath(fresh).constData());
        return;
    }
    log.closeFile();
    log.fd = fd;
    for (const auto &[number, offset] : offsets)
        log.items[number].offset = offset;
    log.header = bytes.left(kHeaderBytes);
    log.end = bytes.size();
    log.removedBytes = 0;
    log.file = FileStamp::OfFile(fd);
    log.folder = FileStamp::OfPath(folder);
}

// Takes a waiting item out of the log; the log is emptied or written again when what no longer counts is
// most of it.
bool removeFromLog(const QString &folder, Log &log, qint64 number)
{
    if (!openForWriting(folder, log, nullptr)
        || !appendRecord(folder, log, recordBytes(kRemovalRecord, number, QDateTime::currentDateTimeUtc(), {}), nullptr))
        return false;
    const auto item = log.items.find(number);
    if (item == log.items.end())
        return true;
    log.removedBytes += item->second.bytes + kRecordHead;
    log.items.erase(item);
    qint64 waiting = 0;
    for (const auto &[_, entry] : log.items)
        if (entry.inLog)
            waiting += entry.bytes;
    if (waiting == 0 && log.end >= kEmptyFrom) {
        // The last number is kept in the head first, so a kill between the two never gives it again.
        const QByteArray header = headerBytes(log.lastNumber);
        if (WriteAllAt(log.fd, header.constData(), header.size(), 0) && ::ftruncate(log.fd, kHeaderBytes) == 0) {
            log.header = header;
            log.end = kHeaderBytes;
            log.removedBytes = 0;
        }
        log.file = FileStamp::OfFile(log.fd);
    } else if (log.removedBytes >= kCompactFrom && log.removedBytes > waiting) {
        compact(folder, log);
    }
    return true;
}

// Whether any of the 8 bytes at c needs an escape in a JSON string: a control character, a quote or a
// backslash (each byte tested at once, as a word).
bool wordNeedsEscape(const char *c)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    quint64 word;
    std::memcpy(&word, c, sizeof word);
    const auto zeroByte = [](quint64 w) { return (w - ones) & ~w & highs; };
    const quint64 control = (word - ones * 0x20) & ~word & highs;
    return control | zeroByte(word ^ (ones * '"')) | zeroByte(word ^ (ones * '\\'));
}

// A text as a JSON string, as the JSON writer writes it: UTF-8, with a quote, a backslash and the control
// characters escaped. The bytes that need it are ASCII, never part of a longer UTF-8 sequence, so the text
// is converted once and escaped in one pass. False when the text is not valid UTF-16 (a lone surrogate).
bool appendJsonString(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray utf8 = encoder.encode(text);
    if (encoder.hasError())
        return false;
    out += '"';
    const char *run = utf8.constData();
    const char *const end = run + utf8.size();
    for (const char *c = run; c < end; ++c) {
        while (end - c >= 8 && !wordNeedsEscape(c))
            c += 8;
        if (c == end)
            break;
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(run, c - run);
        run = c + 1;
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    out.append(run, end - run);
    out += '"';
    return true;
}

QByteArray jsonItemBytes(const StorySpool::Item &item)
{
    QJsonObject object;
    for (auto it = item.cbegin(); it != item.cend(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An item in the spool's compact form (what CompactItemReader reads), at a fraction of the JSON writer's
// cost on an item of many megabytes. A text that is not valid UTF-16 goes through the JSON writer, whose
// rules for it the JSON reader follows.
QByteArray itemBytes(const StorySpool::Item &item)
{
    qsizetype size = 2;
    for (auto it = item.cbegin(); it != item.cend(); ++it)
        size += it.key().size() + it.value().size() + 6;
    QByteArray bytes;
    bytes.reserve(size + size / 8);
    bytes += '{';
    for (auto it = item.cbegin(); it != item.cend(); ++it) {
        if (it != item.cbegin())
            bytes += ',';
        if (!appendJsonString(bytes, it.key()))
            return jsonItemBytes(item);
        bytes += ':';
        if (!appendJsonString(bytes, it.value()))
            return jsonItemBytes(item);
    }
    bytes += '}';
    return bytes;
}

// Reads an item in the form the spool writes it, in one pass: a compact object of string values, each key
// once. Nothing for any other form, or for bytes that are not UTF-8; the JSON reader takes those, at
// several times the cost on an item of many megabytes.
class CompactItemReader
{
public:
    explicit CompactItemReader(const QByteArray &bytes) : m_c(bytes.constData()), m_end(m_c + bytes.size()) {}

    std::optional<StorySpool::Item> read()
    {
        StorySpool::Item item;
        if (!take('{'))
            return std::nullopt;
        if (take('}'))
            return m_c == m_end ? std::optional(item) : std::nullopt;
        do {
            QString key;
            QString value;
            if (!readString(key) || !take(':') || !readString(value) || item.contains(key))
                return std::nullopt;
            item.insert(key, value);
        } while (take(','));
        if (!take('}') || m_c != m_end || m_decoder.hasError())
            return std::nullopt;
        return item;
    }

private:
    bool take(char c)
    {
        if (m_c == m_end || *m_c != c)
            return false;
        ++m_c;
        return true;
    }

    static bool plain(char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The string's end quote, passing over escapes; its UTF-16 length is at most the bytes up to it.
    const char *stringEnd() const
    {
        for (const char *c = m_c; c < m_end; ++c) {
            c = static_cast<const char *>(std::memchr(c, '"', size_t(m_end - c)));
            if (!c)
                return nullptr;
            // A quote after an odd number of backslashes is escaped.
            const char *before = c;
            while (before > m_c && before[-1] == '\\')
                --before;
            if ((c - before) % 2 == 0)
                return c;
        }
        return nullptr;
    }

    bool readString(QString &out)
    {
        if (!take('"'))
            return false;
        const char *const close = stringEnd();
        if (!close)
            return false;
        out.resize(close - m_c);
        QChar *const begin = out.data();
        QChar *at = begin;
        while (m_c < close) {
            const char *run = m_c;
            while (m_c < close && plain(*m_c))
                ++m_c;
            at = m_decoder.appendToBuffer(at, QByteArrayView(run, m_c - run));
            if (m_c == close)
                break;
            if (*m_c != '\\' || close - m_c < 2)
                return false;   // a raw control character
            const char escape = m_c[1];
            m_c += 2;
            switch (escape) {
            case '"': *at++ = u'"'; break;
            case '\\': *at++ = u'\\'; break;
            case '/': *at++ = u'/'; break;
            case 'b': *at++ = u'\b'; break;
            case 'f': *at++ = u'\f'; break;
            case 'n': *at++ = u'\n'; break;
            case 'r': *at++ = u'\r'; break;
            case 't': *at++ = u'\t'; break;
            case 'u': {
                if (close - m_c < 4)
                    return false;
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(m_c[i]);
                    if (digit < 0)
                        return false;
                    code = code * 16 + digit;
                }
                if (code >= 0xD800 && code <= 0xDFFF)
                    return false;   // a surrogate, left to the JSON reader's own rules
                *at++ = QChar(char16_t(code));
                m_c += 4;
                break;
            }
            default:
                return false;
            }
        }
        out.truncate(at - begin);
        m_c = close + 1;
        return true;
    }

    const char *m_c;
    const char *const m_end;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

std::optional<StorySpool::Item> itemOf(const QByteArray &bytes)
{
    if (std::optional<StorySpool::Item> item = CompactItemReader(bytes).read())
        return item;
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    StorySpool::Item item;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        item.insert(it.key(), it.value().toString());
    }
    return item;
}

// The item's bytes as they were written; nothing when they cannot be read.
std::optional<QByteArray> bytesOf(const QString &folder, const Log &log, const QString &name)
{
    const auto item = log.items.find(numberOf(name));
    if (item != log.items.end() && item->second.inLog) {
        std::optional<Record> record = readRecord(log.fd, item->second.offset, log.end);
        if (!record || record->kind != kItemRecord || record->number != item->first)
            return std::nullopt;
        return std::move(record->texts);
    }
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

QString StorySpool::Append(const Item &item, QString *error)
{
    const QMutexLocker locker(&logsLock);
    Log &log = refreshed(m_folder);
    if (!openForWriting(m_folder, log, error))
        return QString();
    const qint64 number = log.lastNumber + 1;
    const QDateTime written = QDateTime::currentDateTimeUtc();
    const QByteArray record = recordBytes(kItemRecord, number, written, itemBytes(item));
    const qint64 offset = log.end == 0 ? kHeaderBytes : log.end;
    if (!appendRecord(m_folder, log, record, error))
        return QString();
    log.lastNumber = number;
    log.items[number] = Entry{true, offset, record.size(), written};
    return numberedName(number);
}

QStringList StorySpool::Waiting() const
{
    const QMutexLocker locker(&logsLock);
    QStringList names;
    for (const auto &[number, entry] : refreshed(m_folder).items)
        names << numberedName(number);
    return names;
}

qsizetype StorySpool::Count() const
{
    const QMutexLocker locker(&logsLock);
    return qsizetype(refreshed(m_folder).items.size());
}

std::optional<StorySpool::Item> StorySpool::Read(const QString &name) const
{
    if (!isItemName(name))
        return std::nullopt;
    const QMutexLocker locker(&logsLock);
    const std::optional<QByteArray> bytes = bytesOf(m_folder, refreshed(m_folder), name);
    return bytes ? itemOf(*bytes) : std::nullopt;
}

qint64 StorySpool::Size(const QString &name) const
{
    if (!isItemName(name))
        return 0;
    const QMutexLocker locker(&logsLock);
    const Log &log = refreshed(m_folder);
    const auto item = log.items.find(numberOf(name));
    return item == log.items.end() ? 0 : item->second.bytes;
}

QDateTime StorySpool::Written(const QString &name) const
{
    if (!isItemName(name))
        return QDateTime();
    const QMutexLocker locker(&logsLock);
    const Log &log = refreshed(m_folder);
    const auto item = log.items.find(numberOf(name));
    return item == log.items.end() ? QDateTime() : item->second.written;
}

bool StorySpool::Remove(const QString &name)
{
    if (!isItemName(name))
        return false;
    const QMutexLocker locker(&logsLock);
    Log &log = refreshed(m_folder);
    const auto item = log.items.find(numberOf(name));
    if (item != log.items.end() && item->second.inLog)
        return removeFromLog(m_folder, log, item->first);
    if (!QFile::remove(m_folder + QLatin1Char('/') + name))
        return false;
    log.items.erase(numberOf(name));
    // The folder changed by this removal alone: a long backlog of the older form is not listed again for it.
    log.folder = FileStamp::OfPath(m_folder);
    return true;
}

bool StorySpool::Sync(QString *error)
{
    const QMutexLocker locker(&logsLock);
    const Log &log = refreshed(m_folder);
    if (log.fd < 0 || ::fdatasync(log.fd) == 0)
        return true;
    return failed(error, "The spool file " + logPath(m_folder) + " could not be synced: "
                             + QString::fromLocal8Bit(std::strerror(errno)));
}

QString StorySpool::SetAside(const QString &name)
{
    if (!isItemName(name))
        return QString();
    const QMutexLocker locker(&logsLock);
    Log &log = refreshed(m_folder);
    const QString folder = m_folder + QLatin1Char('/') + kSetAside;
    if (!makeFolder(folder))
        return QString();
    const QString target = folder + QLatin1Char('/') + name;
    const qint64 number = numberOf(name);
    const auto item = log.items.find(number);
    if (item != log.items.end() && item->second.inLog) {
        // Kept as a file of its own before it leaves the log: a kill between the two sets it aside again.
        // A record changed on disk since it was read is kept as it stands.
        std::optional<QByteArray> bytes = bytesOf(m_folder, log, name);
        if (!bytes) {
            bytes = QByteArray(item->second.bytes, '\0');
            if (!ReadAllAt(log.fd, bytes->data(), bytes->size(), item->second.offset))
                return QString();
        }
        if (!WriteOwnerOnlyFile(target, *bytes, false) || !removeFromLog(m_folder, log, number))
            return QString();
    } else {
        if (!QFile::rename(m_folder + QLatin1Char('/') + name, target))
            return QString();
        log.items.erase(number);
        log.folder = FileStamp::OfPath(m_folder);
    }
    // Its number is never given again, also where the item was put in the folder by hand.
    log.lastNumber = qMax(log.lastNumber, number);
    return target;
}
