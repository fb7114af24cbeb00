#pragma once

#include <QList>
#include <QString>
#include <memory>

class AudioFile;
class IAudioCallback;
class MediaAttributeDefinitions;
class PlaySysGeneral;
class PlayoutMediaItem;

// The playout system's audio object: the media items (carts) of the playout media database that its
// base object (PlaySysGeneral) is connected to, and their audio files in the engine's media folder.
// Media ids are whole numbers from 1, given and returned as decimal text where the callers use text.
// Changes are reported to the IAudioCallback listeners: saved (2), moved (6) and deleted (8), on the
// user-interface thread, before the changing member returns (unless the option word asks for quiet).
// Nothing here throws; without a connected database every operation fails or finds nothing, and
// LastError says why.
class PlaySysAudio
{
public:
    // Lookup kinds of GetMediaItem and SaveMediaItem: 3 when reading, 4 when saving. Both read the
    // same stored item; the kind is kept for the callers' sake.
    enum LookupKind : qint32 { lkRead = 3, lkSave = 4 };
    // Bits of the option word of MoveMediaItem, EraseCart and SaveMediaItem (a signed 32-bit word):
    // 1 is always given, -32768 asks for no engine dialogs, 16384 for no listener reports.
    enum OptionBits : qint32 { aoDefault = 1, aoNoNotify = 16384, aoSilent = -32768 };

    explicit PlaySysAudio(PlaySysGeneral &general);
    ~PlaySysAudio();
    PlaySysAudio(const PlaySysAudio &) = delete;
    PlaySysAudio &operator=(const PlaySysAudio &) = delete;

    // The stored media item of an id, a new object on every call; nothing when the id holds no item.
    // refreshLength True measures nothing more today: the stored length is the item's length.
    std::shared_ptr<PlayoutMediaItem> GetMediaItem(const QString &mediaId, qint32 lookupKind = lkRead,
                                                   bool refreshLength = false);
    // Stores the item under mediaNumber (inserted or replaced, its title, category and fields in one
    // transaction) and sets the item's MediaId to it. A new item gets its creation time and every save
    // the modification time (UTC), unless the caller set them. Reports "saved" unless 16384 is given.
    bool SaveMediaItem(qint32 mediaNumber, PlayoutMediaItem &item, qint32 lookupKind = lkSave,
                       qint32 options = aoDefault);

    // Listeners of the change reports; adding one twice keeps one registration.
    void AddCallback(IAudioCallback *listener);
    void RemoveCallback(IAudioCallback *listener);

    // The highest cart number the engine keeps.
    static constexpr qint32 kMaxMediaId = 999999;
    // True when the text (blanks around it allowed) is a whole number from 1 to the highest cart number.
    bool IsValidMediaID(const QString &mediaId) const;
    // The highest cart number as decimal text; format is kept for the callers' sake (0 is the plain form).
    QString MaxMediaIDText(qint32 format = 0) const;
    // True when mediaId lies within rangeStart to rangeEnd, both ends included; false when any of the
    // three is not a whole number or the range is empty (start above end).
    bool IsMediaIdInRange(const QString &mediaId, const QString &rangeStart, const QString &rangeEnd) const;
    // The lowest id within the range (ends included) that holds no media item, as decimal text; "0"
    // when there is none, the range is not valid or no database is connected.
    QString GetNextFreeMediaId(const QString &rangeStart, const QString &rangeEnd);
    // The path of a cart's audio file in the media folder (whether or not the file exists yet); "" for
    // an id that is not a whole number of 1 or more.
    QString GetCartFilePath(const QString &mediaId) const;
    // Moves a media item, its rows and its audio file, to another id that holds no item. True when
    // moved; reports "moved" (old id, new id) unless 16384 is given.
    bool MoveMediaItem(qint32 fromMediaId, qint32 toMediaId, qint32 options = aoDefault);
    // Erases a cart: its rows and its audio file. True when an item was there and is gone; reports
    // "deleted" unless 16384 is given.
    bool EraseCart(qint32 mediaId, qint32 options = aoDefault);
    // Imports an audio file into a cart: converts it into the cart's audio file (16-bit PCM WAVE, 48 kHz
    // stereo) and stores the media item with the description's title, item type, category and the
    // audio's length (reporting "saved"). True when the file is now in the cart; false, with the cart
    // as it was and LastError saying why, for a missing or unreadable file, an occupied cart without
    // ReplaceExisting, or a failed conversion or save. Shows no dialogs. (PlaySysAudio_Import.cpp)
    bool ImportAudioFile(AudioFile &audioFile);
    // What the support file window asks (PlaySysAudio_Support.cpp). Packs a cart into a ZIP archive at archivePath: its audio file and a text of its media item. done
    // is True when the archive was written; on failure no archive is left. The three further arguments
    // are kept for the callers and not used.
    void ExportCart(qint32 mediaId, const QString &archivePath, const QString &reserved1, bool reserved2,
                    qint32 reserved3, bool &done);

    // The host's import of a file into a cart (the cart browser's import command): the file replaces what
    // the cart held; an item already there keeps its title, type and category, a new one is titled after
    // the file's name. The result as ImportAudioFile's. (PlaySysAudio_Media.cpp)
    bool ImportFileIntoMediaId(qint32 mediaId, const QString &fileName);
    // Imports a transport file: a ZIP archive that carries one audio file (the first entry with an audio
    // extension is taken; its folders inside the archive are ignored). An item already in the cart keeps
    // its details; a new one is news audio, titled as the export's item text beside the audio (the entry
    // of its name ending ".txt") says, else after the audio entry's name. The other arguments are the
    // engine's import switches: whether an occupied cart may be replaced, the engine's flags, the
    // collection and whether the engine may ask questions (this engine asks none).
    bool ImportTransportFile(qint32 mediaId, const QString &fileName, bool replaceExisting, qint32 flags,
                             const QString &collection, bool quiet);
    // Tells the listeners of a change made outside the engine (an edit in the audio editor), as the
    // engine's own changes are told; quiet tells nobody.
    void SendNotification(qint32 eventReference, const QString &HDReference1, const QString &HDReference2,
                          const QString &OtherInformation1, bool quiet);
    // What a list of media items shows of each.
    struct MediaSummary
    {
        qint32 MediaId = 0;
        QString Title;
        qint32 ItemType = 0;
        float AudioLength = 0;
    };
    // The items whose title contains the text (without regard to case; "" for all), lowest media id
    // first and at most maxItems of them.
    QList<MediaSummary> FindMediaItems(const QString &titleContains, qint32 maxItems);
    // The attribute definitions of the connected media database; nothing when none is connected.
    MediaAttributeDefinitions *GetMediaAttributeDefinitions();

    // The players of the profile's audio settings, handed over by the host when it makes the engine
    // (after the "/PLAYERS" switch of the capture program, when given). This engine plays no audio itself:
    // the number is kept for what asks the engine how many players the profile drives.
    void SetNumberPlayers(qint16 numberPlayers) { m_numberPlayers = numberPlayers; }
    qint16 NumberPlayers() const { return m_numberPlayers; }

    // Why the last operation failed ("" after a success).
    QString LastError() const { return m_lastError; }

private:
    bool fail(const QString &reason, qint32 options);
    void notify(qint32 eventReference, const QString &id1, const QString &id2, qint32 options);

    PlaySysGeneral &m_general;
    QList<IAudioCallback *> m_listeners;
    std::unique_ptr<MediaAttributeDefinitions> m_definitions;
    QString m_lastError;
    qint16 m_numberPlayers = 4;
};
