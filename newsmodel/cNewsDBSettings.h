#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace platform {
class DbConnection;
}
class cNewsDB;
class FontStyle;
class QTextDocument;

// The typed view of one news database's Settings table: what every workstation on that database shares.
// The news database object makes one, links itself through NewsDB, gives it the getter of its connection,
// fills it with ReadSettings at every opening and hands it out as its Settings. The typed properties are plain fields: nothing reaches the
// database before SaveSettings, which writes every one of them back (a value equal to its default
// removes its row). Without a NewsDB that gives a connection every read gives its default and every
// write does nothing (the same while the getter gives no connection). Nothing here throws.
class cNewsDBSettings
{
public:
    cNewsDBSettings();
    ~cNewsDBSettings();
    cNewsDBSettings(const cNewsDBSettings &) = delete;
    cNewsDBSettings &operator=(const cNewsDBSettings &) = delete;

    // The owning news database object (set by it when it makes this object, cleared when it ends).
    cNewsDB *NewsDB() const { return m_newsDB; }
    void SetNewsDB(cNewsDB *NewsDB) { m_newsDB = NewsDB; }
    // How the settings reach the news database: the getter gives its connection, or nothing while it has
    // none. The model stays below the database this way, knowing only the connection.
    using ConnectionGetter = std::function<std::shared_ptr<platform::DbConnection>()>;
    void SetConnectionGetter(ConnectionGetter getter) { m_connectionGetter = std::move(getter); }

    // True once when another workstation saved the settings after this object last read or saved them
    // (whole seconds compared, so this object's own save never counts); False when ReloadSettingsPrompt is
    // off, nothing was stored or no database is reachable.
    bool CheckSettingsUpdated();

    // Any single setting by name: the stored value, or Default (also on any failure). Setting it writes
    // the value (Default removes the row); the typed fields are not touched.
    QVariant DatabaseSetting(const QString &ItemName, const QVariant &Default) const;
    void SetDatabaseSetting(const QString &ItemName, const QVariant &Default, const QVariant &Value);

    qint16 ReadWordsPerMinute() const { return m_readWordsPerMinute; }
    void SetReadWordsPerMinute(qint16 ReadWordsPerMinute) { m_readWordsPerMinute = ReadWordsPerMinute; }
    bool EmailEnabled() const { return m_emailEnabled; }
    void SetEmailEnabled(bool EmailEnabled) { m_emailEnabled = EmailEnabled; }
    bool EmailServerLogin() const { return m_emailServerLogin; }
    void SetEmailServerLogin(bool EmailServerLogin) { m_emailServerLogin = EmailServerLogin; }
    QString EmailServer() const { return m_emailServer; }
    void SetEmailServer(const QString &EmailServer) { m_emailServer = EmailServer; }
    QString EmailUserName() const { return m_emailUserName; }
    void SetEmailUserName(const QString &EmailUserName) { m_emailUserName = EmailUserName; }
    // Held as plain text; stored only in the protected form (GeneralFunctions::ScrambleText).
    QString EmailPassword() const { return m_emailPassword; }
    void SetEmailPassword(const QString &EmailPassword) { m_emailPassword = EmailPassword; }

    bool WarnBodyNotWebBodyChanged() const { return m_warnBodyNotWebBodyChanged; }
    void SetWarnBodyNotWebBodyChanged(bool Value) { m_warnBodyNotWebBodyChanged = Value; }
    bool WarnTitleNotWebTitleChanged() const { return m_warnTitleNotWebTitleChanged; }
    void SetWarnTitleNotWebTitleChanged(bool Value) { m_warnTitleNotWebTitleChanged = Value; }
    bool WarnNoBody() const { return m_warnNoBody; }
    void SetWarnNoBody(bool Value) { m_warnNoBody = Value; }
    bool WarnNoWebBody() const { return m_warnNoWebBody; }
    void SetWarnNoWebBody(bool Value) { m_warnNoWebBody = Value; }
    bool WarnNoWebShortBody() const { return m_warnNoWebShortBody; }
    void SetWarnNoWebShortBody(bool Value) { m_warnNoWebShortBody = Value; }
    bool WarnNoWebTitle() const { return m_warnNoWebTitle; }
    void SetWarnNoWebTitle(bool Value) { m_warnNoWebTitle = Value; }
    bool WarnNoWebSubTitle() const { return m_warnNoWebSubTitle; }
    void SetWarnNoWebSubTitle(bool Value) { m_warnNoWebSubTitle = Value; }
    bool WarnNoAudioOutCue() const { return m_warnNoAudioOutCue; }
    void SetWarnNoAudioOutCue(bool Value) { m_warnNoAudioOutCue = Value; }

    qint16 WebTitleWarnChars() const { return m_webTitleWarnChars; }
    void SetWebTitleWarnChars(qint16 Value) { m_webTitleWarnChars = Value; }
    qint16 WebTitleLimitChars() const { return m_webTitleLimitChars; }
    void SetWebTitleLimitChars(qint16 Value) { m_webTitleLimitChars = Value; }
    qint16 WebSubTitleWarnChars() const { return m_webSubTitleWarnChars; }
    void SetWebSubTitleWarnChars(qint16 Value) { m_webSubTitleWarnChars = Value; }
    qint16 WebSubTitleLimitChars() const { return m_webSubTitleLimitChars; }
    void SetWebSubTitleLimitChars(qint16 Value) { m_webSubTitleLimitChars = Value; }

    bool StripEmptyEdgeParagraphs() const { return m_stripEmptyEdgeParagraphs; }
    void SetStripEmptyEdgeParagraphs(bool Value) { m_stripEmptyEdgeParagraphs = Value; }
    bool StoriesShowUsed() const { return m_storiesShowUsed; }
    void SetStoriesShowUsed(bool Value) { m_storiesShowUsed = Value; }

    // The font objects themselves: changing their properties changes what SaveSettings writes.
    FontStyle *StoryBodyFont() const { return m_storyBodyFont.get(); }
    FontStyle *StoryHighlightFont() const { return m_storyHighlightFont.get(); }

    bool UpdateAudioWithStoryDetails() const { return m_updateAudioWithStoryDetails; }
    void SetUpdateAudioWithStoryDetails(bool Value) { m_updateAudioWithStoryDetails = Value; }
    bool AlwaysCreatePeakFiles() const { return m_alwaysCreatePeakFiles; }
    void SetAlwaysCreatePeakFiles(bool Value) { m_alwaysCreatePeakFiles = Value; }
    bool YondrixBulletinReaderUseHighRateAudio() const { return m_yondrixBulletinReaderUseHighRateAudio; }
    void SetYondrixBulletinReaderUseHighRateAudio(bool Value) { m_yondrixBulletinReaderUseHighRateAudio = Value; }
    bool DeleteStoryAudio() const { return m_deleteStoryAudio; }
    void SetDeleteStoryAudio(bool Value) { m_deleteStoryAudio = Value; }
    bool UpdateStoriesWithAudioChanges() const { return m_updateStoriesWithAudioChanges; }
    void SetUpdateStoriesWithAudioChanges(bool Value) { m_updateStoriesWithAudioChanges = Value; }
    bool WarnForAudioInCaptureRange() const { return m_warnForAudioInCaptureRange; }
    void SetWarnForAudioInCaptureRange(bool Value) { m_warnForAudioInCaptureRange = Value; }

    qint32 AlterAudioRangeStart() const { return m_alterAudioRangeStart; }
    void SetAlterAudioRangeStart(qint32 Value) { m_alterAudioRangeStart = Value; }
    qint32 AlterAudioRangeEnd() const { return m_alterAudioRangeEnd; }
    void SetAlterAudioRangeEnd(qint32 Value) { m_alterAudioRangeEnd = Value; }
    bool DisplayImagesPanel() const { return m_displayImagesPanel; }
    void SetDisplayImagesPanel(bool Value) { m_displayImagesPanel = Value; }
    qint16 MaxImages() const { return m_maxImages; }
    void SetMaxImages(qint16 Value) { m_maxImages = Value; }
    qint32 CaptureAudioRangeStart() const { return m_captureAudioRangeStart; }
    void SetCaptureAudioRangeStart(qint32 Value) { m_captureAudioRangeStart = Value; }
    qint32 CaptureAudioRangeEnd() const { return m_captureAudioRangeEnd; }
    void SetCaptureAudioRangeEnd(qint32 Value) { m_captureAudioRangeEnd = Value; }
    qint32 ArchiveAudioRangeStart() const { return m_archiveAudioRangeStart; }
    void SetArchiveAudioRangeStart(qint32 Value) { m_archiveAudioRangeStart = Value; }
    qint32 ArchiveAudioRangeEnd() const { return m_archiveAudioRangeEnd; }
    void SetArchiveAudioRangeEnd(qint32 Value) { m_archiveAudioRangeEnd = Value; }

    // Gives the document the story style sheet: a rule of class "default" (story text) and one of class
    // "highlight" (highlighted words), added to its default style sheet on every call, and the body the
    // default style. False without a document.
    bool SetupHTMLDoc(QTextDocument *HDocument) const;

    bool FixedImageSize() const { return m_fixedImageSize; }
    void SetFixedImageSize(bool Value) { m_fixedImageSize = Value; }
    qint32 ImageWidth() const { return m_imageWidth; }
    void SetImageWidth(qint32 Value) { m_imageWidth = Value; }
    qint32 ImageHeight() const { return m_imageHeight; }
    void SetImageHeight(qint32 Value) { m_imageHeight = Value; }
    qint32 ImageBackColour() const { return m_imageBackColour; }
    void SetImageBackColour(qint32 Value) { m_imageBackColour = Value; }

    // Read from and written to "Settings.ReloadSettingsPrompt" on every use (default on).
    bool ReloadSettingsPrompt() const;
    void SetReloadSettingsPrompt(bool ReloadSettingsPrompt);

    // --- for the library's own use ----------------------------------------------------------------
    // Reads every setting into the typed fields and fonts. A stored value that a whole-number setting
    // cannot take (Null, or a text that is no number) gives that setting its default and a log line; it
    // never stops the reading. False only without a database to read from.
    bool ReadSettings();
    // Writes every typed field back (a default removes its row); with UpdateLastChanged also the time of
    // the save, which other workstations see through CheckSettingsUpdated. False without a database.
    bool SaveSettings(bool UpdateLastChanged);
    // The time of the last save this object knows of, its own or another workstation's; the zero date
    // until one is known.
    QDateTime LastChanged() const { return m_lastChanged; }

    // The highlight list: entries separated by "|". Reading refreshes the cached list from the database
    // when five or more clock minutes have passed since it was read; setting replaces the cached list only.
    QString HighlightWords();
    void SetHighlightWords(const QString &HighlightWords);
    // Wraps every find of a highlight entry (case ignored, also inside longer words) in the highlight
    // markup and says whether there was one. Text inside tags, entity references and existing highlight
    // spans is never searched, and empty entries are skipped, so marking a marked text again changes
    // nothing.
    bool MarkHighlightWords(QString &Text);
    // Whether a list read at ReadAt is due again at Now: five or more clock minutes later, the seconds of
    // either time ignored.
    static bool HighlightListDue(const QDateTime &ReadAt, const QDateTime &Now);
    // The markup around a highlighted find.
    static QString HighlightOpening();
    static QString HighlightClosing();

private:
    void readHighlightWords();

    std::shared_ptr<platform::DbConnection> connection() const;

    cNewsDB *m_newsDB = nullptr;
    ConnectionGetter m_connectionGetter;

    bool m_emailEnabled = false;
    bool m_emailServerLogin = false;
    QString m_emailServer;
    QString m_emailUserName;
    QString m_emailPassword;
    qint16 m_readWordsPerMinute = 0;
    std::unique_ptr<FontStyle> m_storyBodyFont;
    std::unique_ptr<FontStyle> m_storyHighlightFont;
    bool m_updateAudioWithStoryDetails = false;
    bool m_deleteStoryAudio = false;
    bool m_updateStoriesWithAudioChanges = false;
    bool m_warnForAudioInCaptureRange = false;
    bool m_alwaysCreatePeakFiles = false;
    bool m_yondrixBulletinReaderUseHighRateAudio = false;
    qint32 m_alterAudioRangeStart = 0;
    qint32 m_alterAudioRangeEnd = 0;
    qint32 m_captureAudioRangeStart = 0;
    qint32 m_captureAudioRangeEnd = 0;
    qint32 m_archiveAudioRangeStart = 0;
    qint32 m_archiveAudioRangeEnd = 0;
    bool m_stripEmptyEdgeParagraphs = false;
    bool m_storiesShowUsed = false;
    bool m_warnBodyNotWebBodyChanged = false;
    bool m_warnTitleNotWebTitleChanged = false;
    bool m_warnNoBody = false;
    bool m_warnNoWebBody = false;
    bool m_warnNoWebShortBody = false;
    bool m_warnNoWebTitle = false;
    bool m_warnNoWebSubTitle = false;
    bool m_warnNoAudioOutCue = false;
    qint16 m_webTitleWarnChars = 0;
    qint16 m_webTitleLimitChars = 0;
    qint16 m_webSubTitleWarnChars = 0;
    qint16 m_webSubTitleLimitChars = 0;
    bool m_displayImagesPanel = false;
    qint16 m_maxImages = 0;
    bool m_fixedImageSize = false;
    qint32 m_imageWidth = 0;
    qint32 m_imageHeight = 0;
    qint32 m_imageBackColour = 0;

    QString m_highlightWords;
    QDateTime m_highlightWordsRead;
    qint64 m_highlightWordsReadAt = 0;   // the same moment in milliseconds since the epoch
    QDateTime m_lastChanged;
};
