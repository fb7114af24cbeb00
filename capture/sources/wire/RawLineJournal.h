#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

// What a wire port gave, on disk in the order it came, before it is cut into stories: the port's reader
// appends every read as one record (its length and a CRC-32 of it ahead of the bytes; while the read is
// under way, an open mark and the room it was given, closed at the next open if the program died there: the
// bytes up to the last one that is not zero, as the room was zeros before), the capture reads
// the bytes back at its own pace, and the consumed mark moves once the stories cut from them are kept
// elsewhere. So a kill loses nothing, and a power cut only what was not synced yet. A mark is moved only past
// what is on disk where it went (synced in the spool, or committed), and it is synced with the next group
// (or the close); a mark a power cut took back only makes a replay of stories that are found filed by
// their key (the journal's id and the offset of their end). The mark lives twice
// in the header, each copy with a sequence number and a checksum, and is written over the older copy,
// so a torn write leaves the other one. Reopened, the journal is read from its mark; a record torn by a
// power cut, and everything after it, is cut off. Once the consumed part is large, and no smaller than
// the rest, the rest is copied into a fresh file that replaces the old one.
//
// One thread appends and syncs (the port's reader) while another reads and marks (the capture): every
// member may be called from either.
class RawLineJournal
{
public:
    RawLineJournal() = default;
    ~RawLineJournal();
    RawLineJournal(const RawLineJournal &) = delete;
    RawLineJournal &operator=(const RawLineJournal &) = delete;

    // Opens the journal at path, or makes it (owner-only). A file that is no journal is moved aside to
    // path + ".unreadable" and a new one made. False (the reason in error) when it can be neither read nor made.
    bool Open(const QString &path, QString *error = nullptr);
    // Syncs and closes.
    void Close();
    bool IsOpen() const;
    QString Path() const { return m_path; }
    // Identifies this journal (kept through compactions), so that an offset is never taken for another's.
    quint64 Id() const;

    // What AppendRead came to.
    struct LineRead
    {
        // What readLine gave: the bytes read (and appended), 0, or -1 with readErrno as it left errno.
        qint64 got = 0;
        int readErrno = 0;
        // The file system has no room for a record: readLine was not called, the line keeps its bytes.
        bool noRoom = false;
        // Read, and then refused by the disk after all (a failing disk): the caller keeps them.
        QByteArray unwritten;
        QString error;
    };
    // The reader's side. Takes room on disk (kReserveBytes at a time where there is as much) and maps it,
    // then has readLine read the line's next bytes, at most maxBytes, straight into the file's pages, in
    // a record opened for them and sealed once the read returns: from the moment read(2) gives them back the
    // bytes are the system's, so a death of the program at any instant, a kill or a fault on any thread,
    // loses none (the next open seals the record it left open). The journal is kept to itself from the read
    // to the seal, so nothing (a compaction, a mark) comes between them. A file system that cannot reserve
    // room is read into memory and written as before.
    LineRead AppendRead(const std::function<qint64(char *into, qint64 maxBytes)> &readLine, qint64 maxBytes);
    // What AppendRead can take into room already reserved, without asking the file system for more.
    qint64 ReservedRoom() const;
    // One record of the bytes, whole or not at all: false (the reason in error) when it could not be
    // written, a full disk say, and the file is as before.
    bool Append(const QByteArray &bytes, QString *error = nullptr);
    // Bytes appended since the last sync.
    qint64 UnsyncedBytes() const;
    bool Sync();
    // Everything before offset is on disk (synced now if it was not): a story's key, the offset of its end,
    // is used only once its bytes are, so a power cut never gives the same offsets to other bytes.
    bool SyncThrough(qint64 offset);
    quint64 SyncCount() const { return m_syncs; }
    qint64 SizeOnDisk() const;
    // The size on disk past which the reader leaves the line's bytes in the port.
    void SetLimit(qint64 bytes) { m_limit = bytes; }
    qint64 Limit() const { return m_limit; }
    bool IsFull() const { return SizeOnDisk() >= m_limit; }

    // The capture's side. The next bytes not read yet, at most maxBytes, in the order they came.
    QByteArray Read(qint64 maxBytes);
    bool HasUnread() const;
    // Offsets count every byte the journal was ever given.
    qint64 ReadOffset() const;
    qint64 ConsumedOffset() const;
    qint64 EndOffset() const;
    // Everything before offset is kept elsewhere now (never moves back, never past the end); the next
    // Read starts there at the earliest.
    bool SetConsumed(qint64 offset, QString *error = nullptr);
    // The next Read starts again at the consumed mark.
    void RewindToConsumed();

    static constexpr qint64 kSyncBytes = 64 * 1024;
    static constexpr int kSyncIntervalMs = 100;
    static constexpr qint64 kCompactBytes = 1024 * 1024;
    static constexpr qint64 kMaxRecordBytes = 16 * 1024 * 1024;
    // The room AppendRead takes on disk at a time.
    static constexpr qint64 kReserveBytes = 1024 * 1024;

private:
    struct Cursor
    {
        qint64 recordAt = 0;       // file position of the record the cursor is in
        qint64 recordStream = 0;   // its first byte's offset
        qint64 recordLength = 0;
        qint64 offset = 0;
    };
    bool openLocked(const QString &path, QString *error);
    bool makeLocked(QString *error);
    bool scanLocked();
    bool readMarksLocked();
    bool writeMarkLocked(qint64 consumed);
    bool compactLocked();
    qint64 closeOpenRecordLocked(qint64 at, qint64 room);
    // Room for a record of size bytes after the last one, mapped where the file system can reserve it;
    // false when it has none.
    bool roomLocked(qint64 size);
    // Blocks for the file from at to end: 1 taken, 0 none left, -1 the file system cannot reserve.
    int reserveLocked(qint64 at, qint64 end);
    bool mapLocked(qint64 end);
    void unmapLocked();
    void giveBackRoomLocked();
    LineRead appendReadUnmappedLocked(const std::function<qint64(char *, qint64)> &readLine, qint64 size);
    QByteArray readLocked(Cursor &cursor, qint64 maxBytes) const;
    bool seekLocked(Cursor &cursor, qint64 offset) const;
    void closeLocked();

    mutable std::mutex m_mutex;
    // Held over a sync, so that a compaction never closes the file under it; taken before m_mutex.
    std::mutex m_syncMutex;
    QString m_path;
    int m_fd = -1;
    quint64 m_id = 0;
    qint64 m_base = 0;
    qint64 m_fileEnd = 0;
    qint64 m_end = 0;
    qint64 m_consumed = 0;
    quint64 m_markSequence = 0;
    // What is written but not synced yet: the bytes, the stream offset synced up to, and whether a mark
    // was written since the last sync.
    struct Unsynced
    {
        qint64 bytes = 0;
        qint64 syncedEnd = 0;
        bool mark = false;
    };
    Unsynced m_unsynced;
    // The room taken on disk, up to reservedEnd (the file's size while it is mapped), and its pages from
    // file position mapAt, shared with the file, that AppendRead reads into.
    struct Room
    {
        qint64 reservedEnd = 0;
        bool canReserve = true;
        char *map = nullptr;
        qint64 mapAt = 0;
        qint64 mapBytes = 0;
    };
    Room m_room;
    // Where the room cannot be mapped: the record AppendRead reads into, kept from one read to the next.
    QByteArray m_record;
    Cursor m_read;
    std::atomic<quint64> m_syncs = 0;
    std::atomic<qint64> m_limit = 256LL * 1024 * 1024;
};
