#include "capture/sources/wire/RawLineJournal.h"

#include "common/FileAt.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr char kMagic[8] = {'Q', 'N', 'J', 'R', 'N', 'L', '0', '2'};
// The form before records could be open: the same records, none open; read as it stands and renamed.
constexpr char kOldMagic[8] = {'Q', 'N', 'J', 'R', 'N', 'L', '0', '1'};
constexpr qint64 kIdAt = 8;
constexpr qint64 kBaseAt = 16;
constexpr qint64 kMarkAt = 24;
constexpr qint64 kMarkBytes = 24;
constexpr qint64 kHeaderBytes = kMarkAt + 2 * kMarkBytes;
constexpr qint64 kRecordHead = 8;
// The length of a record the line is being read into, the room it was given after it: a record whose
// read was never sealed (the program died between the read and its seal) is closed by the next open.
constexpr quint32 kOpenLength = 0xffffffffU;
constexpr qint64 kPageBytes = 4096;

qint64 pageFloor(qint64 at)
{
    return at / kPageBytes * kPageBytes;
}

qint64 pageCeil(qint64 at)
{
    return pageFloor(at + kPageBytes - 1);
}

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
    const bool read = ReadAllAt(m_fd, magic, sizeof magic, 0);
    const bool older = read && std::memcmp(magic, kOldMagic, sizeof kOldMagic) == 0;
    if (!read || (!older && std::memcmp(magic, kMagic, sizeof kMagic) != 0) || info.st_size < kHeaderBytes) {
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
    // Its records are read as they stand; from now on it may hold an open one, which the older form
    // would not know.
    if (older && !WriteAllAt(m_fd, kMagic, sizeof kMagic, 0)) {
        if (error)
            *error = "The raw line journal " + path + " could not be written: " + systemError();
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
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
    m_room.reservedEnd = m_fileEnd;
    m_end = 0;
    m_unsynced.bytes = 0;
    m_unsynced.syncedEnd = 0;
    m_unsynced.mark = false;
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
// A record left open by a death between a read and its seal is sealed with what was read.
bool RawLineJournal::scanLocked()
{
    qint64 at = kHeaderBytes;
    qint64 stream = m_base;
    QByteArray payload;
    for (;;) {
        char head[kRecordHead];
        if (!ReadAllAt(m_fd, head, kRecordHead, at))
            break;
        if (qFromLittleEndian<quint32>(head) == kOpenLength) {
            const qint64 length = closeOpenRecordLocked(at, qFromLittleEndian<quint32>(head + 4));
            at += length > 0 ? kRecordHead + length : 0;
            stream += length;
            break;   // nothing was ever written after an open record
        }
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
    m_room.reservedEnd = at;
    m_end = stream;
    m_unsynced.bytes = 0;
    // What a kill left in the system's cache is on disk from here on: the stories cut from it again keep
    // their keys through a power cut to come.
    if (::fdatasync(m_fd) == 0)
        ++m_syncs;
    m_unsynced.syncedEnd = m_end;
    m_unsynced.mark = false;
    // A mark may have outlived bytes a power cut took.
    m_consumed = std::clamp(m_consumed, m_base, m_end);
    return seekLocked(m_read, m_consumed);
}

// What the read into the open record at took: everything up to its last byte that is not zero, since its
// room was all zeros before the read (the line's NUL bytes carry no text, so trailing ones lost are none).
// Sealed now, so that it reads as any other. A room followed by more than zeros was not left by a death
// in a read (a power cut kept later pages and lost this one's seal): cut off as torn.
qint64 RawLineJournal::closeOpenRecordLocked(qint64 at, qint64 room)
{
    struct stat info {};
    ::fstat(m_fd, &info);
    room = std::clamp<qint64>(room, 0, kMaxRecordBytes);
    const qint64 from = at + kRecordHead;
    const qint64 end = std::min<qint64>(from + room, info.st_size);
    if (end <= from)
        return 0;
    QByteArray record(kRecordHead + (end - from), '\0');
    if (!ReadAllAt(m_fd, record.data() + kRecordHead, end - from, from))
        return 0;
    // Past the room, up to the file's end: the rest of the space reserved, zeros unless torn.
    QByteArray block(64 * 1024, '\0');
    for (qint64 past = end; past < info.st_size; past += block.size()) {
        const qint64 size = std::min<qint64>(block.size(), info.st_size - past);
        if (!ReadAllAt(m_fd, block.data(), size, past))
            return 0;
        if (std::any_of(block.constData(), block.constData() + size, [](char byte) { return byte != 0; }))
            return 0;
    }
    qint64 length = end - from;
    while (length > 0 && record.at(kRecordHead + length - 1) == 0)
        --length;
    if (length == 0)
        return 0;
    sealRecord(record.data(), length);
    if (!WriteAllAt(m_fd, record.constData(), kRecordHead, at))
        return 0;
    return length;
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
    const bool roomTaken = m_room.reservedEnd > m_fileEnd;
    giveBackRoomLocked();
    if ((m_unsynced.bytes > 0 || m_unsynced.mark || roomTaken) && ::fdatasync(m_fd) == 0)
        ++m_syncs;
    ::close(m_fd);
    m_fd = -1;
    m_unsynced.bytes = 0;
    m_unsynced.mark = false;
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
    if (!roomLocked(kRecordHead + size)) {
        result.noRoom = true;
        result.error = "The raw line journal " + m_path + " has no room on disk: " + systemError();
        return result;
    }
    if (!m_room.map)
        return appendReadUnmappedLocked(readLine, size);
    // Read into the file's own pages: the bytes are the system's file cache the moment read returns,
    // so a death of the program at any instant (a kill, a fault on any thread) loses none of them.
    char *const record = m_room.map + (m_fileEnd - m_room.mapAt);
    qToLittleEndian<quint32>(kOpenLength, record);
    qToLittleEndian<quint32>(quint32(size), record + 4);
    result.got = readLine(record + kRecordHead, size);
    result.readErrno = errno;
    if (result.got <= 0) {
        std::memset(record, 0, size_t(kRecordHead));
        return result;
    }
    sealRecord(record, result.got);
    m_fileEnd += kRecordHead + result.got;
    m_end += result.got;
    m_unsynced.bytes += result.got;
    return result;
}

// Where the file system cannot reserve room, or the journal's pages cannot be mapped: read, then written.
RawLineJournal::LineRead RawLineJournal::appendReadUnmappedLocked(
    const std::function<qint64(char *, qint64)> &readLine, qint64 size)
{
    LineRead result;
    m_record.resize(kRecordHead + size);
    result.got = readLine(m_record.data() + kRecordHead, size);
    result.readErrno = errno;
    if (result.got <= 0)
        return result;
    sealRecord(m_record.data(), result.got);
    if (!WriteAllAt(m_fd, m_record.constData(), kRecordHead + result.got, m_fileEnd)) {
        result.error = "The raw line journal " + m_path + " could not be written: " + systemError();
        result.unwritten = QByteArray(m_record.constData() + kRecordHead, result.got);
        giveBackRoomLocked();
        return result;
    }
    m_fileEnd += kRecordHead + result.got;
    m_end += result.got;
    m_unsynced.bytes += result.got;
    return result;
}

qint64 RawLineJournal::ReservedRoom() const
{
    const std::lock_guard lock(m_mutex);
    return m_room.map ? std::max<qint64>(0, m_room.reservedEnd - m_fileEnd - kRecordHead) : 0;
}

bool RawLineJournal::roomLocked(qint64 size)
{
    if (!m_room.canReserve || (m_room.map && m_fileEnd + size <= m_room.reservedEnd))
        return true;
    // In large steps, so that a read seldom takes room; a disk that has less gives what this read needs.
    for (const qint64 step : {std::max(size, kReserveBytes), size}) {
        const qint64 end = pageCeil(m_fileEnd + step);
        const int reserved = reserveLocked(m_fileEnd, end);
        if (reserved == 0)
            continue;
        // A file system that cannot reserve, or pages that cannot be mapped: written as before from now on.
        if (reserved > 0)
            mapLocked(end);
        return true;
    }
    const int failure = errno;
    giveBackRoomLocked();
    errno = failure;
    return false;
}

int RawLineJournal::reserveLocked(qint64 at, qint64 end)
{
    for (;;) {
        // Blocks taken and the file made as long, so that its pages can be mapped: writes into them never
        // fail for want of space. A kill leaves zeros past the records, which the next open cuts off.
        if (::fallocate(m_fd, 0, at, end - at) == 0)
            return 1;
        if (errno == EINTR)
            continue;
        const int failure = errno;
        // What a failed one took is given back.
        ::ftruncate(m_fd, std::max(m_room.reservedEnd, m_fileEnd));
        errno = failure;
        if (failure == ENOSPC || failure == EDQUOT || failure == EFBIG || failure == EIO)
            return 0;
        // A file system that cannot reserve (EOPNOTSUPP and its kin): its writes say when it is full.
        unmapLocked();
        m_room.canReserve = false;
        return -1;
    }
}

bool RawLineJournal::mapLocked(qint64 end)
{
    unmapLocked();
    const qint64 at = pageFloor(m_fileEnd);
    void *pages = ::mmap(nullptr, size_t(end - at), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, off_t(at));
    m_room.reservedEnd = end;
    if (pages == MAP_FAILED) {
        m_room.canReserve = false;
        return false;
    }
    m_room.map = static_cast<char *>(pages);
    m_room.mapAt = at;
    m_room.mapBytes = end - at;
    return true;
}

void RawLineJournal::unmapLocked()
{
    if (m_room.map)
        ::munmap(m_room.map, size_t(m_room.mapBytes));
    m_room.map = nullptr;
    m_room.mapAt = 0;
    m_room.mapBytes = 0;
}

// The room past the records goes back to the file system (a full disk, a close): the file ends with them.
void RawLineJournal::giveBackRoomLocked()
{
    unmapLocked();
    ::ftruncate(m_fd, m_fileEnd);
    m_room.reservedEnd = m_fileEnd;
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
            // past the end goes with it.
            giveBackRoomLocked();
            return false;
        }
        m_fileEnd += record.size();
        m_end += size;
        m_unsynced.bytes += size;
    }
    return true;
}

qint64 RawLineJournal::UnsyncedBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_unsynced.bytes;
}

bool RawLineJournal::Sync()
{
    const std::lock_guard syncLock(m_syncMutex);
    int fd = -1;
    qint64 end = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_fd < 0 || (m_unsynced.bytes == 0 && !m_unsynced.mark))
            return m_fd >= 0;
        fd = m_fd;
        end = m_end;
        m_unsynced.bytes = 0;
        m_unsynced.mark = false;
    }
    // The reads and marks of the capture go on meanwhile.
    const bool synced = ::fdatasync(fd) == 0;
    ++m_syncs;
    if (synced) {
        const std::lock_guard lock(m_mutex);
        m_unsynced.syncedEnd = std::max(m_unsynced.syncedEnd, end);
    }
    return synced;
}

bool RawLineJournal::SyncThrough(qint64 offset)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_fd < 0 || offset <= m_unsynced.syncedEnd)
            return m_fd >= 0;
    }
    // A sync under way may cover it: the one after it then finds nothing to do.
    if (!Sync())
        return false;
    const std::lock_guard lock(m_mutex);
    return offset <= m_unsynced.syncedEnd;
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
    // The records from the cursor on, read from the file in one go: a line at its rate leaves many small
    // records, each head and payload otherwise a read of its own.
    QByteArray block;
    qint64 blockAt = 0;
    const auto readAt = [&](char *into, qint64 size, qint64 at) {
        if (at < blockAt || at + size > blockAt + block.size()) {
            const qint64 want = std::min(m_fileEnd - at, std::max(size, maxBytes - bytes.size() + kSyncBytes));
            if (want < size)
                return false;
            block.resize(want);
            if (!ReadAllAt(m_fd, block.data(), want, at)) {
                block.clear();
                return false;
            }
            blockAt = at;
        }
        std::memcpy(into, block.constData() + (at - blockAt), size_t(size));
        return true;
    };
    while (bytes.size() < maxBytes && cursor.offset < m_end) {
        if (cursor.offset >= cursor.recordStream + cursor.recordLength) {
            // A length of 0: the cursor stands before the record at recordAt.
            if (cursor.recordLength > 0) {
                cursor.recordAt += kRecordHead + cursor.recordLength;
                cursor.recordStream += cursor.recordLength;
                cursor.recordLength = 0;
            }
            char head[kRecordHead];
            if (!readAt(head, kRecordHead, cursor.recordAt))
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
        if (!readAt(bytes.data() + had, size, cursor.recordAt + kRecordHead + within)) {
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
    m_unsynced.mark = true;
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
    unmapLocked();
    ::close(m_fd);
    m_fd = fd;
    m_base = m_consumed;
    m_markSequence += 1;
    m_fileEnd = fileEnd;
    m_room.reservedEnd = fileEnd;
    m_unsynced.bytes = 0;
    m_unsynced.syncedEnd = m_end;
    m_unsynced.mark = false;
    const qint64 reading = m_read.offset;
    return seekLocked(m_read, reading);
}
