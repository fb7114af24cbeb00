/*
 * Brings one audio file into the playout system and ties it to news stories. ProcessAudio drives
 * the whole path: it tests that the file can be had exclusively, asks the cart ring for a cart,
 * imports, erases carts ahead, stores the new write position and then links. A step that fails
 * before or at the import ends with 0 and leaves the write position alone. The write position is
 * reached through a pointer, so it is shared with whoever lent it, and the ring is built anew from
 * the cart range for each use.
 */
#include "capture/sources/SourceAudioImport.h"

#include "capture/config/cSourceConfig.h"
#include "capture/frame/CapturedFileLook.h"
#include "capture/frame/CartRing.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "platform/ini/IniFile.h"
#include "platform/playout/AudioFile.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/sql/DbConnection.h"

#include <QFile>

SourceAudioImport::SourceAudioImport(Source source, PlaySysAudio *audio, cNewsDB *database)
    : m_source(std::move(source))
    , m_audio(audio)
    , m_database(database)
{
    // The fallback points into this object, so a write position kept there lasts only as long as
    // the object does.
    if (!m_source.LastRecordedCart)
        m_source.LastRecordedCart = &m_ownLastRecordedCart;
}

void SourceAudioImport::log(const QString &text, qint32 level, qint32 indent) const
{
    // Without a source log the lines go to the general debug log with the same level and indent.
    if (m_source.WriteSourceLog)
        m_source.WriteSourceLog(text, level, indent);
    else
        WriteDebugLog(text, level, indent);
}

void SourceAudioImport::status(const QString &text) const
{
    if (m_source.SetAudioStatus)
        m_source.SetAudioStatus(text);
}

qint32 SourceAudioImport::ProcessAudio(const QString &FileName, const QString &DisplayName, bool LinkToStory,
                                       qint32 StoryReference)
{
    // This line opens an indent level that each way out has to close with one qnOutdent line; a
    // new early return needs one too.
    log("Starting ProcessAudio " + FileName, 5, qnIndent);
    const QString knownAs = DisplayName.isEmpty() ? FileName : DisplayName;
    const QString shownName = FileFunctions::BaseNamePart(knownAs);
    log(QStringLiteral("Checking for exclusive access"), 5);
    // No closing log line is needed here, because exclusiveAccess writes the outdent itself when
    // it fails.
    if (!exclusiveAccess(FileName))
        return 0;

    const qint32 cart = Audio_GetNextRecordCartNumber();
    if (cart == 0) {
        WriteDebugLog(QStringLiteral("Failed to Import Audio"), 10);
        status(QString());
        log(QStringLiteral("Finished ProcessAudio"), 5, qnOutdent);
        return 0;
    }

    std::shared_ptr<cNewsStory> story;
    // A reference that finds no story leaves this null, and the import goes on as if none had been
    // given: the title comes from the file name and linking falls back to the name search.
    if (StoryReference != 0 && m_database)
        story = m_database->GetStory(StoryReference);

    status(shownName + " - Importing Audio...");
    const cSourceConfig *config = m_source.clsSourceConfig;
    AudioFile description;
    description.SetMediaId(cart);
    description.SetFileName(FileName);
    description.SetTitle(story ? story->Title() : shownName);
    description.SetCollection(QString());
    description.SetItemType(nitAudio);
    description.SetCategory(config ? qint16(config->DefaultAudioCategory) : qint16(0));
    description.SetCreateRemotePreview(config && config->AudioConfiguration().CreateRemotePreview);
    description.SetReplaceExisting(true);
    qint32 result = 0;
    if (!m_audio->ImportAudioFile(description)) {
        WriteDebugLog("Failed to Import Audio", 10);
        log("Import refused: " + m_audio->LastError(), 5);
    } else {
        // A missing item does not undo the import: the cart is still recorded and returned, and
        // only the length line and the linking are left out.
        const std::shared_ptr<PlayoutMediaItem> item = m_audio->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead);
        if (item)
            log("Audio length of cart " + QString::number(cart) + " is " + QString::number(item->AudioLength()), 5);
        // Cleared only once the new audio is in: a refused file erases nothing.
        status(QStringLiteral("Erasing old carts..."));
        // Starts one past the new cart so that the fresh audio lies outside the span: for cart 105
        // and a count of 5 the call passes 106 and 5.
        Audio_AutoErase(cart + 1, m_source.AudioClearCartCount);
        status(shownName + " - Storing Last Captured Cart...");
        Audio_UpdateLastRecordedCart(cart);
        // Set before linking, so the caller gets the cart number even when no story could be
        // linked; 0 speaks of the import alone.
        result = cart;
        // Without the media item there is nothing to link.
        if (LinkToStory && item) {
            WriteDebugLog(QStringLiteral("Linking to Story"), 10);
            status(shownName + " - Checking for Stories...");
            // A story found by reference wins and keeps its OriginalAudioFile. The search by name
            // needs the configuration's consent and a DisplayName from the caller, as FileName
            // alone does not start it.
            if (story)
                linkToStory(cart, *story, false);
            else if (config && config->AutoAssignAudioToStories && !DisplayName.isEmpty())
                linkByOriginalAudioFile(cart, DisplayName);
        }
    }
    status(QString());
    log(QStringLiteral("Finished ProcessAudio"), 5, qnOutdent);
    return result;
}

bool SourceAudioImport::exclusiveAccess(const QString &FileName)
{
    // look.locked means that this look obtained the lock, not that another program holds one, so
    // true is the good case.
    const CapturedFileLook look = LookAtCapturedFile(FileName);
    if (look.locked)
        return true;
    log("Failed to get exclusive access - " + look.error, 5, qnOutdent);
    return false;
}

qint32 SourceAudioImport::Audio_GetNextRecordCartNumber()
{
    log(QStringLiteral("Starting Audio_GetNextRecordCartNumber"), 5, qnIndent);
    // Only reads the write position. It moves in Audio_UpdateLastRecordedCart, after a successful
    // import, so a refused file does not use up a cart number.
    const qint32 cart = ring().NextCart(*m_source.LastRecordedCart);
    log(QStringLiteral("Finished Audio_GetNextRecordCartNumber"), 5, qnOutdent);
    return cart;
}

void SourceAudioImport::Audio_AutoErase(qint32 FromCartNumber, qint32 NumberCartsToClear)
{
    log(QStringLiteral("Starting Audio_AutoErase"), 5, qnIndent);
    ring().AutoErase(FromCartNumber, NumberCartsToClear);
    log(QStringLiteral("Finished Audio_AutoErase"), 5, qnOutdent);
}

CartRing SourceAudioImport::ring() const
{
    return CartRing(m_audio, m_source.audioStartCart, m_source.audioEndCart);
}

void SourceAudioImport::Audio_UpdateLastRecordedCart(qint32 CartNumber)
{
    log(QStringLiteral("Starting Audio_UpdateLastRecordedCart"), 5, qnIndent);
    // Without a configuration the write position, the database and the slot file all stay as they
    // were, although the audio is already in its cart and ProcessAudio still returns it.
    if (!m_source.clsSourceConfig) {
        log(QStringLiteral("Exit as no source configuration"), 5, qnOutdent);
        return;
    }
    *m_source.LastRecordedCart = CartNumber;
    if (m_database)
        m_database->SetLastCapturedAudio(QString::number(CartNumber));
    // The slot file is written last and only when the source names one; otherwise the position is
    // kept in memory, and in the database if there is one.
    if (!m_source.INIFile.isEmpty())
        platform::IniFile::writeText(m_source.INIFile, QStringLiteral("Audio"), QStringLiteral("LastCapturedCart"),
                           QString::number(CartNumber));
    log(QStringLiteral("Finished - Audio_UpdateLastRecordedCart"), 5, qnOutdent);
}

bool SourceAudioImport::linkToStory(qint32 cart, cNewsStory &story, bool clearOriginalAudioFile)
{
    // Each story gets the item looked up afresh, so no two stories share one object.
    const std::shared_ptr<PlayoutMediaItem> item = m_audio->GetMediaItem(QString::number(cart), PlaySysAudio::lkRead);
    if (!item || !m_database)
        return false;
    story.HDItems()->Add(item, 1, 0, QString(), 0.0f, true);
    // Emptied before the save, so the save that stores the link also stops the story from matching
    // a later file of the same name.
    if (clearOriginalAudioFile)
        story.SetOriginalAudioFile(QString());
    // The database reports a failed save itself; the log line only tells of a link that was stored.
    if (!m_database->SaveStory(&story, true))
        return false;
    m_database->AppendToLog("Added Cart " + QString::number(cart) + " to Story " + story.Title());
    return true;
}

void SourceAudioImport::linkByOriginalAudioFile(qint32 cart, const QString &DisplayName)
{
    if (!m_database || !m_database->ADOConnection())
        return;
    // Stories may name the file with or without its extension, so both forms are searched: for
    // news.mp3 the query gets news.mp3 and news.
    QString name = FileFunctions::FileNamePart(DisplayName);
    // Quotes and line breaks are dropped from the name before the comparison: O'Neil.mp3 is looked
    // up as ONeil.mp3, so a story is found only if its stored name lacks them too.
    for (const QChar removed : {QChar('\r'), QChar('\n'), QChar('\''), QChar('"')})
        name.remove(removed);
    QList<qint32> references;
    {
        std::optional<platform::DbRecordset> rows = m_database->ADOConnection()->query(
            QStringLiteral("Select [reference] from [Stories] WHERE [OriginalAudioFile]= ? OR [OriginalAudioFile]= ? "),
            {name, FileFunctions::PathWithoutExtension(name)});
        if (!rows)
            return;
        // Only the references are gathered here; the inner block then ends the recordset's life
        // before the first story is loaded.
        for (; !rows->eof(); rows->moveNext())
            references << rows->value(0).toInt();
        rows->close();
    }
    // The stories are saved after the result set is closed, so no save runs under an open read.
    for (const qint32 reference : references) {
        // A story that can no longer be loaded is skipped, and a failed link does not keep the
        // remaining stories from getting theirs.
        if (const std::shared_ptr<cNewsStory> story = m_database->GetStory(reference))
            linkToStory(cart, *story, true);
    }
}
