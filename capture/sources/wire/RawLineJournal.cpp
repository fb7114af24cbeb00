#include "capture/sources/wire/RawLineJournal.h"

#include "common/FileAt.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr char kMagic[8] = {'Q', 'N', 'J', 'R', 'N', 'L', '0', '1'};
constexpr qint64 kIdAt = 8;
constexpr qint64 kBaseAt = 16;
constexpr qint64 kMarkAt = 24;
constexpr qint64 kMarkBytes = 24;
constexpr qint64 kHeaderBytes = kMarkAt + 2 * kMarkBytes;
constexpr qint64 kRecordHead = 8;

quint32 checksum(const char *bytes, qint64 size, quint32 crc = 0)
{
    return quint32(crc32(crc, reinterpret_cast<const Bytef *>(bytes), uInt(size)));
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray markBytes(quint64 sequence, qint64 consumed)
{
    QByteArray mark(kMarkBytes, '\0');
    qToLittleEndian<quint64>(sequence, mark.data());
    qToLittleEndian<quint64>(quint64(consumed), mark.data() + 8);
    qToLittleEndian<quint32>(checksum(mark.constData(), 16), mark.data() + 16);
    return mark;
}

// The head of a record whose size bytes stand after it: their length and a CRC-32 of length and bytes.
void sealRecord(char *record, qint64 size)
{
    qToLittleEndian<quint32>(quint32(size), record);
    qToLittleEndian<quint32>(checksum(record + kRecordHead, size, checksum(record, 4)), record + 4);
}

QByteArray recordBytes(const char *bytes, qint64 size)
{
    QByteArray record(kRecordHead + size, '\0');
    std::memcpy(record.data() + kRecordHead, bytes, size_t(size));
    sealRecord(record.data(), size);
    return record;
}

QByteArray headerBytes(quint64 id, qint64 base, quint64 sequence, qint64 consumed)
{
    QByteArray header(kHeaderBytes, '\0');
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    qToLittleEndian<quint64>(id, header.data() + kIdAt);
    qToLittleEndian<quint64>(quint64(base), header.data() + kBaseAt);
    const QByteArray mark = markBytes(sequence, consumed);
    std::memcpy(header.data() + kMarkAt + (sequence % 2) * kMarkBytes, mark.constData(), size_t(kMarkBytes));
    return header;
}

int openOwnerOnly(const QString &path, int flags)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace

RawLineJournal::~RawLineJournal()
{
    Close();
}

bool RawLineJournal::Open(const QString &path, QString *error)
{
    const std::lock_guard syncLock(m_syncMutex);
    const std::lock_guard lock(m_mutex);
    closeLocked();
    return openLocked(path, error);
}

bool RawLineJournal::openLocked(const QString &path, QString *error)
{
    m_path = path;
    m_fd = openOwnerOnly(path, O_CREAT);
    if (m_fd < 0) {
        if (error)
            *error = "The raw line journal " + path + " could not be opened: " + systemError();
        return false;
    }
    struct stat info {};
    ::fstat(m_fd, &info);
    if (info.st_size == 0)
        return makeLocked(error);
    char magic[sizeof kMagic] {};
    if (!ReadAllAt(m_fd, magic, sizeof magic, 0) || std::memcmp(magic, kMagic, sizeof kMagic) != 0
        || info.st_size < kHeaderBytes) {
        // Not one of ours: kept for a person to look at, never read as wire text.
        ::close(m_fd);
        m_fd = -1;
        const QString aside = path + QStringLiteral(".unreadable");
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
            if (error)
                *error = "The raw line journal " + path + " is unreadable and could not be moved aside: " + systemError();
            return false;
        }
        m_fd = openOwnerOnly(path, O_CREAT | O_TRUNC);
        if (m_fd < 0) {
            if (error)
                *error = "The raw line journal " + path + " could not be made: " + systemError();
            return false;
        }
        return makeLocked(error);
    }
    char head[16] {};
    ReadAllAt(m_fd, head, sizeof head, kIdAt);
    m_id = qFromLittleEndian<quint64>(head);
    m_base = qint64(qFromLittleEndian<quint64>(head + 8));
    readMarksLocked();
    return scanLocked();
}

bool RawLineJournal::makeLocked(QString *error)
{
    m_id = QRandomGenerator::system()->generate64();
    m_base = 0;
    m_markSequence = 0;
    m_consumed = 0;
    const QByteArray header = headerBytes(m_id, 0, 0, 0);
    if (!WriteAllAt(m_fd, header.constData(), header.size(), 0) || ::fdatasync(m_fd) != 0) {
        if (error)
            *error = "The raw line journal " + m_path + " could not be made: " + systemError();
        ::ftruncate(m_fd, 0);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_fileEnd = kHeaderBytes;
    m_reservedEnd = m_fileEnd;
    m_end = 0;
    m_unsynced = 0;
    m_syncedEnd = 0;
    m_markUnsynced = false;
    m_read = Cursor {kHeaderBytes, 0, 0, 0};
    return true;
}

bool RawLineJournal::readMarksLocked()
{
    m_markSequence = 0;
    m_consumed = m_base;
    bool found = false;
    for (int slot = 0; slot < 2; ++slot) {
        char mark[kMarkBytes] {};
        if (!ReadAllAt(m_fd, mark, kMarkBytes, kMarkAt + slot * kMarkBytes))
            continue;
        if (qFromLittleEndian<quint32>(mark + 16) != checksum(mark, 16))
            continue;   // torn, or never written
        const quint64 sequence = qFromLittleEndian<quint64>(mark);
        if (found && sequence < m_markSequence)
            continue;
        found = true;
        m_markSequence = sequence;
        m_consumed = qint64(qFromLittleEndian<quint64>(mark + 8));
    }
    return found;
}

// Every whole record, in order; the first torn one (a power cut mid-write) and all after it are cut off.
bool RawLineJournal::scanLocked()
{
    qint64 at = kHeaderBytes;
    qint64 stream = m_base;
    QByteArray payload;
    for (;;) {
        char head[kRecordHead];
        if (!ReadAllAt(m_fd, head, kRecordHead, at))
            break;
        const qint64 length = qFromLittleEndian<quint32>(head);
        if (length == 0 || length > kMaxRecordBytes)
            break;
        payload.resize(length);
        if (!ReadAllAt(m_fd, payload.data(), length, at + kRecordHead))
            break;
        if (qFromLittleEndian<quint32>(head + 4) != checksum(payload.constData(), length, checksum(head, 4)))
            break;
        at += kRecordHead + length;
        stream += length;
    }
    struct stat info {};
    ::fstat(m_fd, &info);
    if (info.st_size > at && ::ftruncate(m_fd, at) != 0)
        return false;
    m_fileEnd = at;
    m_reservedEnd = at;
    m_end = stream;
    m_unsynced = 0;
    // What a kill left in the system's cache is on disk from here on: the stories cut from it again keep
    // their keys through a power cut to come.
    if (::fdatasync(m_fd) == 0)
        ++m_syncs;
    m_syncedEnd = m_end;
    m_markUnsynced = false;
    // A mark may have outlived bytes a power cut took.
    m_consumed = std::clamp(m_consumed, m_base, m_end);
    return seekLocked(m_read, m_consumed);
}

bool RawLineJournal::seekLocked(Cursor &cursor, qint64 offset) const
{
    cursor = Cursor {kHeaderBytes, m_base, 0, m_base};
    while (cursor.recordAt < m_fileEnd) {
        char head[kRecordHead];
        if (!ReadAllAt(m_fd, head, kRecordHead, cursor.recordAt))
            return false;
        cursor.recordLength = qFromLittleEndian<quint32>(head);
        if (offset < cursor.recordStream + cursor.recordLength) {
            cursor.offset = offset;
            return true;
        }
        cursor.recordAt += kRecordHead + cursor.recordLength;
        cursor.recordStream += cursor.recordLength;
    }
    cursor.recordLength = 0;
    cursor.offset = cursor.recordStream;
    return true;
}

void RawLineJournal::Close()
{
    const std::lock_guard syncLock(m_syncMutex);
    const std::lock_guard lock(m_mutex);
    closeLocked();
}

void RawLineJournal::closeLocked()
{
    if (m_fd < 0)
        return;
    if ((m_unsynced > 0 || m_markUnsynced) && ::fdatasync(m_fd) == 0)
        ++m_syncs;
    ::close(m_fd);
    m_fd = -1;
    m_unsynced = 0;
    m_markUnsynced = false;
}

bool RawLineJournal::IsOpen() const
{
    const std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

quint64 RawLineJournal::Id() const
{
    const std::lock_guard lock(m_mutex);
    return m_id;
}

RawLineJournal::LineRead RawLineJournal::AppendRead(const std::function<qint64(char *, qint64)> &readLine,
                                                    qint64 maxBytes)
{
    LineRead result;
    const std::lock_guard lock(m_mutex);
    const qint64 size = std::clamp<qint64>(maxBytes, 1, kMaxRecordBytes);
    if (m_fd < 0) {
        result.noRoom = true;
        result.error = QStringLiteral("The raw line journal is not open");
        return result;
    }
    if (m_fileEnd + kRecordHead + size > m_reservedEnd) {
        if (!reserveLocked(m_fileEnd, kRecordHead + size)) {
            result.noRoom = true;
            result.error = "The raw line journal " + m_path + " has no room on disk: " + systemError();
            return result;
        }
        m_reservedEnd = m_fileEnd + kRecordHead + size;
    }
    m_record.resize(kRecordHead + size);
    result.got = readLine(m_record.data() + kRecordHead, size);
    result.readErrno = errno;
    if (result.got <= 0)
        return result;
    sealRecord(m_record.data(), result.got);
    if (!WriteAllAt(m_fd, m_record.constData(), kRecordHead + result.got, m_fileEnd)) {
        result.error = "The raw line journal " + m_path + " could not be written: " + systemError();
        result.unwritten = QByteArray(m_record.constData() + kRecordHead, result.got);
        ::ftruncate(m_fd, m_fileEnd);
        m_reservedEnd = m_fileEnd;
        return result;
    }
    m_fileEnd += kRecordHead + result.got;
    m_end += result.got;
    m_unsynced += result.got;
    return result;
}

bool RawLineJournal::reserveLocked(qint64 at, qint64 size)
{
    if (!m_canReserve)
        return true;
    for (;;) {
        // Blocks taken past the end, the size kept: a kill leaves no bytes that are not records.
        if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, at, size) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO)
            return false;
        // A file system that cannot reserve (EOPNOTSUPP and its kin): its writes say when it is full.
        m_canReserve = false;
        return true;
    }
}

bool RawLineJournal::Append(const QByteArray &bytes, QString *error)
{
    if (bytes.isEmpty())
        return true;
    const std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        if (error)
            *error = QStringLiteral("The raw line journal is not open");
        return false;
    }
    for (qint64 from = 0; from < bytes.size(); from += kMaxRecordBytes) {
        const qint64 size = std::min<qint64>(kMaxRecordBytes, bytes.size() - from);
        const QByteArray record = recordBytes(bytes.constData() + from, size);
        if (!WriteAllAt(m_fd, record.constData(), record.size(), m_fileEnd)) {
            if (error)
                *error = "The raw line journal " + m_path + " could not be written: " + systemError();
            // Nothing half-written stays behind: the next start would cut it off anyway. The room taken
            // past the end may go with it.
            ::ftruncate(m_fd, m_fileEnd);
            m_reservedEnd = m_fileEnd;
            return false;
        }
        m_fileEnd += record.size();
        m_end += size;
        m_unsynced += size;
    }
    return true;
}

qint64 RawLineJournal::UnsyncedBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_unsynced;
}

bool RawLineJournal::Sync()
{
    const std::lock_guard syncLock(m_syncMutex);
    int fd = -1;
    qint64 end = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_fd < 0 || (m_unsynced == 0 && !m_markUnsynced))
            return m_fd >= 0;
        fd = m_fd;
        end = m_end;
        m_unsynced = 0;
        m_markUnsynced = false;
    }
    // The reads and marks of the capture go on meanwhile.
    const bool synced = ::fdatasync(fd) == 0;
    ++m_syncs;
    if (synced) {
        const std::lock_guard lock(m_mutex);
        m_syncedEnd = std::max(m_syncedEnd, end);
    }
    return synced;
}

bool RawLineJournal::SyncThrough(qint64 offset)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_fd < 0 || offset <= m_syncedEnd)
            return m_fd >= 0;
    }
    // A sync under way may cover it: the one after it then finds nothing to do.
    if (!Sync())
        return false;
    const std::lock_guard lock(m_mutex);
    return offset <= m_syncedEnd;
}

qint64 RawLineJournal::SizeOnDisk() const
{
    const std::lock_guard lock(m_mutex);
    return m_fileEnd;
}

QByteArray RawLineJournal::Read(qint64 maxBytes)
{
    const std::lock_guard lock(m_mutex);
    return readLocked(m_read, maxBytes);
}

QByteArray RawLineJournal::readLocked(Cursor &cursor, qint64 maxBytes) const
{
    QByteArray bytes;
    if (m_fd < 0)
        return bytes;
    while (bytes.size() < maxBytes && cursor.offset < m_end) {
        if (cursor.offset >= cursor.recordStream + cursor.recordLength) {
            // A length of 0: the cursor stands before the record at recordAt.
            if (cursor.recordLength > 0) {
                cursor.recordAt += kRecordHead + cursor.recordLength;
                cursor.recordStream += cursor.recordLength;
                cursor.recordLength = 0;
            }
            char head[kRecordHead];
            if (!ReadAllAt(m_fd, head, kRecordHead, cursor.recordAt))
                break;
            cursor.recordLength = qFromLittleEndian<quint32>(head);
            if (cursor.recordLength == 0)
                break;
            continue;
        }
        const qint64 within = cursor.offset - cursor.recordStream;
        const qint64 size = std::min(cursor.recordLength - within, maxBytes - bytes.size());
        const qsizetype had = bytes.size();
        bytes.resize(had + size);
        if (!ReadAllAt(m_fd, bytes.data() + had, size, cursor.recordAt + kRecordHead + within)) {
            bytes.resize(had);
            break;
        }
        cursor.offset += size;
    }
    return bytes;
}

bool RawLineJournal::HasUnread() const
{
    const std::lock_guard lock(m_mutex);
    return m_fd >= 0 && m_read.offset < m_end;
}

qint64 RawLineJournal::ReadOffset() const
{
    const std::lock_guard lock(m_mutex);
    return m_read.offset;
}

qint64 RawLineJournal::ConsumedOffset() const
{
    const std::lock_guard lock(m_mutex);
    return m_consumed;
}

qint64 RawLineJournal::EndOffset() const
{
    const std::lock_guard lock(m_mutex);
    return m_end;
}

void RawLineJournal::RewindToConsumed()
{
    const std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        seekLocked(m_read, m_consumed);
}

bool RawLineJournal::SetConsumed(qint64 offset, QString *error)
{
    const std::lock_guard lock(m_mutex);
    offset = std::min(offset, m_end);
    if (m_fd < 0 || offset <= m_consumed)
        return m_fd >= 0;
    // Bytes kept elsewhere are never read again.
    if (m_read.offset < offset)
        seekLocked(m_read, offset);
    if (!writeMarkLocked(offset)) {
        if (error)
            *error = "The raw line journal's mark could not be written in " + m_path + ": " + systemError();
        return false;
    }
    // A small bound compacts sooner, so that a full journal makes room as soon as stories leave it.
    const qint64 compactAt = std::min<qint64>(kCompactBytes, std::max<qint64>(1, m_limit / 4));
    // Only once the rest is no larger than what goes: a long backlog is copied rarely, never once a mark.
    if (m_consumed - m_base >= compactAt && m_end - m_consumed <= m_consumed - m_base) {
        // Never waiting for a sync under way: the next mark compacts instead.
        const std::unique_lock syncLock(m_syncMutex, std::try_to_lock);
        if (syncLock.owns_lock())
            compactLocked();   // a failed one leaves the journal as it was
    }
    return true;
}

bool RawLineJournal::writeMarkLocked(qint64 consumed)
{
    const quint64 sequence = m_markSequence + 1;
    const QByteArray mark = markBytes(sequence, consumed);
    // Over the older copy: torn, it leaves the newer one standing.
    if (!WriteAllAt(m_fd, mark.constData(), mark.size(), kMarkAt + (sequence % 2) * kMarkBytes))
        return false;
    m_markSequence = sequence;
    m_consumed = consumed;
    m_markUnsynced = true;
    return true;
}

// The rest after the mark goes into a fresh file, synced before it replaces this one: a crash on the way
// leaves one or the other, each whole.
bool RawLineJournal::compactLocked()
{
    const QString fresh = m_path + QStringLiteral(".new");
    const int fd = openOwnerOnly(fresh, O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    const auto failed = [&] {
        ::close(fd);
        QFile::remove(fresh);
        return false;
    };
    const QByteArray header = headerBytes(m_id, m_consumed, m_markSequence + 1, m_consumed);
    if (!WriteAllAt(fd, header.constData(), header.size(), 0))
        return failed();
    qint64 fileEnd = kHeaderBytes;
    Cursor copy;
    seekLocked(copy, m_consumed);
    for (;;) {
        const QByteArray bytes = readLocked(copy, kSyncBytes);
        if (bytes.isEmpty())
            break;
        const QByteArray record = recordBytes(bytes.constData(), bytes.size());
        if (!WriteAllAt(fd, record.constData(), record.size(), fileEnd))
            return failed();
        fileEnd += record.size();
    }
    if (copy.offset != m_end || ::fdatasync(fd) != 0)
        return failed();
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_path).constData()) != 0)
        return failed();
    ::close(m_fd);
    m_fd = fd;
    m_base = m_consumed;
    m_markSequence += 1;
    m_fileEnd = fileEnd;
    m_reservedEnd = fileEnd;
    m_unsynced = 0;
    m_syncedEnd = m_end;
    m_markUnsynced = false;
    const qint64 reading = m_read.offset;
    return seekLocked(m_read, reading);
}
