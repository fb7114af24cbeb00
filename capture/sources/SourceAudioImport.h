#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class CartRing;
class PlaySysAudio;
class cNewsDB;
class cNewsStory;
class cSourceConfig;

// The import of one captured audio file into the next cart of a source's cart range: it takes the file
// only when no other program holds it locked, picks the cart, imports the file through the playout engine,
// erases the old carts ahead of it, records the cart as the source's last captured cart and links the cart
// to a story.
// The source lends its cart range, write position, slot file, configuration and reporting; the
// object is cheap and made for each call, so an import that runs while another waits for its file works
// on the same write position.
class SourceAudioImport
{
public:
    struct Source
    {
        qint32 audioStartCart = 0;
        qint32 audioEndCart = 0;
        qint32 AudioClearCartCount = 0;
        // The source's write position: read for the cart choice, advanced by each import.
        qint32 *LastRecordedCart = nullptr;
        // The source slot file, where the write position is kept across restarts.
        QString INIFile;
        // Nothing when the source is not configured (no category, no linking by name, no recorded cart).
        const cSourceConfig *clsSourceConfig = nullptr;
        // The source's log (it marks the lines with the source number) and its audio status line.
        std::function<void(const QString &text, qint32 level, qint32 indent)> WriteSourceLog;
        std::function<void(const QString &text)> SetAudioStatus;
    };

    // Without an audio object nothing is imported; without a news database nothing is linked or recorded
    // there.
    SourceAudioImport(Source source, PlaySysAudio *audio, cNewsDB *database);

    // Imports FileName (known as DisplayName, "" meaning FileName) into the next cart and, with
    // LinkToStory, links the cart to the story StoryReference names or else to every story whose
    // OriginalAudioFile names the file. The cart number, 0 when nothing was imported: the file is locked
    // by another program or missing, no cart could be had, or the engine refused the file. It never
    // waits: a file that may still grow is the caller's to settle first (a folder check looks twice, a
    // finished download and a saved attachment are complete).
    qint32 ProcessAudio(const QString &FileName, const QString &DisplayName, bool LinkToStory, qint32 StoryReference);
    // The cart to fill: the first free one after the write position, else the first free one before it,
    // else the first one after it, then before it, that could be erased; 0 when none.
    qint32 Audio_GetNextRecordCartNumber();
    // Erases the carts in the NumberCartsToClear positions from FromCartNumber (0: the range's start) on,
    // wrapping to the range's start; an item of negative length stays; the cart just before
    // FromCartNumber, the one written, is never touched.
    void Audio_AutoErase(qint32 FromCartNumber, qint32 NumberCartsToClear);
    // Records the cart as the write position: in the source, the news database and the slot file.
    void Audio_UpdateLastRecordedCart(qint32 CartNumber);

private:
    bool exclusiveAccess(const QString &FileName);
    CartRing ring() const;
    bool linkToStory(qint32 cart, cNewsStory &story, bool clearOriginalAudioFile);
    void linkByOriginalAudioFile(qint32 cart, const QString &DisplayName);
    void log(const QString &text, qint32 level, qint32 indent = 0) const;
    void status(const QString &text) const;

    Source m_source;
    qint32 m_ownLastRecordedCart = 0;   // the write position when the source lends none
    PlaySysAudio *m_audio;
    cNewsDB *m_database;
};
