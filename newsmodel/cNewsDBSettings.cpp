/*
 * Moves a news database's settings between typed fields and stored rows, driven by one table that
 * gives a key its name, kind, default and field accessors. ReadSettings and SaveSettings walk that
 * table in the same order, so a row added there is both loaded and stored. The connection is
 * fetched anew for every access, so the getter must be set before the first read. A separate time
 * stamp, compared with m_lastChanged, tells one workstation that another has saved. ReadSettings
 * has to come before the first SaveSettings, because the fields start at zero or false, not at the
 * table's defaults.
 */
#include "newsmodel/cNewsDBSettings.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/TextFunctions.h"
#include "common/TimeFunctions.h"
#include "platform/font/FontStyle.h"
#include "platform/sql/DbConnection.h"


#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// How a key's stored text becomes its value.
enum class KeyKind {
    Boolean,   // true when the number at the start of the text is not 0
    Whole,     // must be a number, rounded
    Number,    // the number at the start of the text (0 when there is none), rounded
    Text,
    Password,  // stored in the protected form
    Highlight, // the cached highlight list, with the time it was read
};

// One row of the key table. A value travels as a QVariant, so one loop can serve fields of
// different types; the kind decides how the stored text is checked before set is called.
struct SettingKey
{
    const char *name;
    KeyKind kind;
    // Used in both directions: the fallback when reading, and the value that SetDatabaseSetting
    // compares against when writing. Changing it therefore changes what a missing row means.
    QVariant defaultValue;
    // Both functions are empty for the Highlight kind, and calling an empty std::function throws,
    // so the loops must test the kind before they use them.
    std::function<QVariant(const cNewsDBSettings &)> get;
    std::function<void(cNewsDBSettings &, const QVariant &)> set;
};

// The whole value of a text that is a number and nothing else (blanks around it allowed).
std::optional<double> wholeNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Halves to the even neighbour, held to the range of T.
template <class T> T roundTo(double value)
{
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. The limits are tested before the
    // cast, since converting an out-of-range double to an integer is undefined: 70000 for a qint16
    // gives 32767.
    const double rounded = std::nearbyint(value);
    if (rounded < double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (rounded > double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(rounded);
}

// Gives a number instead of a bool variant, whose text would be "true": the Boolean reading finds
// no leading number in that and would take it as false.
QVariant flag(bool value)
{
    return value ? 1 : 0;
}

// The setter receives a double and tests it without rounding, so 0.4 counts as true here, while
// the font flags below round first and take 0.4 as false.
#define BOOL_KEY(key, def, getter, setter)                                                                  \
    SettingKey{key, KeyKind::Boolean, def, [](const cNewsDBSettings &s) { return flag(s.getter()); },         \
               [](cNewsDBSettings &s, const QVariant &v) { s.setter(v.toBool()); }}
// The kind is a parameter because some of these keys demand a pure number and others accept a
// leading one. The setter narrows through roundTo, so 40000 is held at 32767 and does not wrap to
// a negative value.
#define WHOLE16_KEY(key, kind, def, getter, setter)                                                         \
    SettingKey{key, kind, def, [](const cNewsDBSettings &s) { return QVariant(qint32(s.getter())); },        \
               [](cNewsDBSettings &s, const QVariant &v) { s.setter(roundTo<qint16>(v.toDouble())); }}
#define WHOLE32_KEY(key, kind, def, getter, setter)                                                         \
    SettingKey{key, kind, def, [](const cNewsDBSettings &s) { return QVariant(qint32(s.getter())); },        \
               [](cNewsDBSettings &s, const QVariant &v) { s.setter(roundTo<qint32>(v.toDouble())); }}
// Of kind Whole, unlike BOOL_KEY: a text such as "yes" is rejected and leads to the default, where
// a Boolean key would read it as 0.
#define FONT_FLAG_KEY(key, def, font, getter, setter)                                                       \
    SettingKey{key, KeyKind::Whole, def, [](const cNewsDBSettings &s) { return flag(s.font()->getter()); },   \
               [](cNewsDBSettings &s, const QVariant &v) { s.font()->setter(roundTo<qint32>(v.toDouble()) != 0); }}
#define FONT_WHOLE_KEY(key, def, font, getter, setter)                                                      \
    SettingKey{key, KeyKind::Whole, def, [](const cNewsDBSettings &s) { return QVariant(s.font()->getter()); }, \
               [](cNewsDBSettings &s, const QVariant &v) { s.font()->setter(roundTo<qint32>(v.toDouble())); }}
// The seven keys of one story font, "Stories.<prefix>TextColour" to "Stories.<prefix>Font".
#define FONT_KEYS(prefix, font, colour, bold)                                                               \
    FONT_WHOLE_KEY("Stories." prefix "TextColour", colour, font, TextColour, SetTextColour),                 \
        FONT_FLAG_KEY("Stories." prefix "Bold", bold, font, Bold, SetBold),                                  \
        FONT_FLAG_KEY("Stories." prefix "Italic", 0, font, Italic, SetItalic),                               \
        FONT_FLAG_KEY("Stories." prefix "UnderLine", 0, font, UnderLine, SetUnderLine),                      \
        FONT_FLAG_KEY("Stories." prefix "StrikeThru", 0, font, StrikeThru, SetStrikeThru),                   \
        FONT_WHOLE_KEY("Stories." prefix "Size", 3, font, Size, SetSize),                                    \
        SettingKey{"Stories." prefix "Font", KeyKind::Text, QStringLiteral("Tahoma"),                        \
                   [](const cNewsDBSettings &s) { return QVariant(s.font()->FontName()); },                  \
                   [](cNewsDBSettings &s, const QVariant &v) { s.font()->SetFontName(v.toString()); }}
#define TEXT_KEY(key, def, getter, setter)                                                                  \
    SettingKey{key, KeyKind::Text, QString(def), [](const cNewsDBSettings &s) { return QVariant(s.getter()); }, \
               [](cNewsDBSettings &s, const QVariant &v) { s.setter(v.toString()); }}

// Every typed key, in the order in which the settings are read and written.
const std::vector<SettingKey> &settingKeys()
{
    // Built once, at the first call. The names are the keys of the stored rows, so renaming one
    // loses touch with values already saved. FONT_KEYS joins its prefix by literal concatenation:
    // "Normal" yields "Stories.NormalTextColour" and six more rows.
    static const std::vector<SettingKey> keys = {
        BOOL_KEY("Email.Enabled", 0, EmailEnabled, SetEmailEnabled),
        BOOL_KEY("Email.ServerLogin", 0, EmailServerLogin, SetEmailServerLogin),
        TEXT_KEY("Email.Server", "", EmailServer, SetEmailServer),
        TEXT_KEY("Email.UserName", "", EmailUserName, SetEmailUserName),
        SettingKey{"Email.Password", KeyKind::Password, QString(),
                   [](const cNewsDBSettings &s) { return QVariant(s.EmailPassword()); },
                   [](cNewsDBSettings &s, const QVariant &v) { s.SetEmailPassword(v.toString()); }},
        WHOLE16_KEY("Stories.ReadWordsPerMinute", KeyKind::Whole, 200, ReadWordsPerMinute, SetReadWordsPerMinute),
        FONT_KEYS("Normal", StoryBodyFont, 0, 0),
        FONT_KEYS("HighLight", StoryHighlightFont, 255, 1),
        SettingKey{"Stories.HighlightWords", KeyKind::Highlight, QString(), {}, {}},
        BOOL_KEY("Audio.UpdateAudioWithStoryDetails", 0, UpdateAudioWithStoryDetails, SetUpdateAudioWithStoryDetails),
        BOOL_KEY("Audio.DeleteStoryAudio", 0, DeleteStoryAudio, SetDeleteStoryAudio),
        BOOL_KEY("Audio.UpdateStoriesWithAudioChanges", 1, UpdateStoriesWithAudioChanges,
                 SetUpdateStoriesWithAudioChanges),
        BOOL_KEY("Audio.WarnForAudioInCaptureRange", 1, WarnForAudioInCaptureRange, SetWarnForAudioInCaptureRange),
        BOOL_KEY("Audio.AlwaysCreatePeakFiles", 0, AlwaysCreatePeakFiles, SetAlwaysCreatePeakFiles),
        BOOL_KEY("Bulletins.YondrixBulletinReaderUseHighRateAudio", 0, YondrixBulletinReaderUseHighRateAudio,
                 SetYondrixBulletinReaderUseHighRateAudio),
        WHOLE32_KEY("Audio.AlterAudioRangeStart", KeyKind::Whole, 9001, AlterAudioRangeStart, SetAlterAudioRangeStart),
        WHOLE32_KEY("Audio.AlterAudioRangeEnd", KeyKind::Whole, 9999, AlterAudioRangeEnd, SetAlterAudioRangeEnd),
        WHOLE32_KEY("Audio.CaptureRangeStart", KeyKind::Whole, 0, CaptureAudioRangeStart, SetCaptureAudioRangeStart),
        WHOLE32_KEY("Audio.CaptureRangeEnd", KeyKind::Whole, 0, CaptureAudioRangeEnd, SetCaptureAudioRangeEnd),
        WHOLE32_KEY("Audio.ArchiveRangeStart", KeyKind::Whole, 9900, ArchiveAudioRangeStart, SetArchiveAudioRangeStart),
        WHOLE32_KEY("Audio.ArchiveRangeEnd", KeyKind::Whole, 9999, ArchiveAudioRangeEnd, SetArchiveAudioRangeEnd),
        BOOL_KEY("Stories.StripEmptyEdgeParagraphs", 1, StripEmptyEdgeParagraphs, SetStripEmptyEdgeParagraphs),
        BOOL_KEY("Stories.ShowUsed", 0, StoriesShowUsed, SetStoriesShowUsed),
        BOOL_KEY("Stories.WarnBodyNotWebBodyChanged", 1, WarnBodyNotWebBodyChanged, SetWarnBodyNotWebBodyChanged),
        BOOL_KEY("Stories.WarnTitleNotWebTitleChanged", 1, WarnTitleNotWebTitleChanged, SetWarnTitleNotWebTitleChanged),
        BOOL_KEY("Stories.WarnNoBody", 1, WarnNoBody, SetWarnNoBody),
        BOOL_KEY("Stories.WarnNoWebBody", 0, WarnNoWebBody, SetWarnNoWebBody),
        BOOL_KEY("Stories.WarnNoWebShortBody", 0, WarnNoWebShortBody, SetWarnNoWebShortBody),
        BOOL_KEY("Stories.WarnNoWebTitle", 0, WarnNoWebTitle, SetWarnNoWebTitle),
        BOOL_KEY("Stories.WarnNoWebSubTitle", 0, WarnNoWebSubTitle, SetWarnNoWebSubTitle),
        BOOL_KEY("Stories.WarnNoAudioOutCue", 1, WarnNoAudioOutCue, SetWarnNoAudioOutCue),
        WHOLE16_KEY("Stories.WebTitleWarnChars", KeyKind::Number, 254, WebTitleWarnChars, SetWebTitleWarnChars),
        WHOLE16_KEY("Stories.WebTitleLimitChars", KeyKind::Number, 254, WebTitleLimitChars, SetWebTitleLimitChars),
        WHOLE16_KEY("Stories.WebSubTitleWarnChars", KeyKind::Number, 254, WebSubTitleWarnChars, SetWebSubTitleWarnChars),
        WHOLE16_KEY("Stories.WebSubTitleLimitChars", KeyKind::Number, 254, WebSubTitleLimitChars,
                    SetWebSubTitleLimitChars),
        BOOL_KEY("Stories.DisplayImagesPanel", 1, DisplayImagesPanel, SetDisplayImagesPanel),
        WHOLE16_KEY("Stories.MaxImages", KeyKind::Number, 3, MaxImages, SetMaxImages),
        BOOL_KEY("Stories.FixedImageSize", 0, FixedImageSize, SetFixedImageSize),
        WHOLE32_KEY("Stories.ImageWidth", KeyKind::Number, 800, ImageWidth, SetImageWidth),
        WHOLE32_KEY("Stories.ImageHeight", KeyKind::Number, 600, ImageHeight, SetImageHeight),
        WHOLE32_KEY("Stories.ImageBackColour", KeyKind::Number, 16777215, ImageBackColour, SetImageBackColour),
    };
    return keys;
}

#undef BOOL_KEY
#undef WHOLE16_KEY
#undef WHOLE32_KEY
#undef FONT_FLAG_KEY
#undef FONT_WHOLE_KEY
#undef TEXT_KEY

// These two keys stay out of the table: the stamp has to be written after all other settings, and
// the prompt switch is read directly from the database at each use.
const QString kLastChangedKey = QStringLiteral("Settings.LastChanged");
const QString kReloadPromptKey = QStringLiteral("Settings.ReloadSettingsPrompt");

// The setting's value as a number of its kind; nothing when the stored value cannot be one.
std::optional<double> numberOf(KeyKind kind, const QVariant &stored)
{
    // Without this test a Null would become a text with no number in it, and a Boolean key whose
    // default is 1 would be switched off instead of taking its default.
    if (stored.isNull())
        return std::nullopt;
    const QString text = stored.toString();
    switch (kind) {
    // The text "12abc" is refused here, so the caller uses the default; for the two kinds below it
    // counts as 12.
    case KeyKind::Whole:
        return wholeNumber(text);
    case KeyKind::Boolean:
    case KeyKind::Number:
        return TextFunctions::LeadingNumber(text);
    // The text kinds have their own branches in ReadSettings and do not need a number.
    default:
        return std::nullopt;
    }
}

// Cuts the milliseconds off and does not round: 10:00:05.730 becomes 10:00:05.000.
QDateTime wholeSeconds(const QDateTime &date)
{
    if (!date.isValid())
        return date;
    return date.addMSecs(-date.time().msec());
}

} // namespace

// The zero date makes a first valid stored stamp count as newer, so the first check can adopt it.
cNewsDBSettings::cNewsDBSettings()
    : m_storyBodyFont(std::make_unique<FontStyle>())
    , m_storyHighlightFont(std::make_unique<FontStyle>())
    , m_lastChanged(TimeFunctions::ZeroDate())
{
}

// Defined here and not in the header, because the unique_ptr members need the complete FontStyle
// type, which the header only declares.
cNewsDBSettings::~cNewsDBSettings()
{
    // The news database object is not owned, so the link is dropped without deleting anything.
    m_newsDB = nullptr;
}

std::shared_ptr<platform::DbConnection> cNewsDBSettings::connection() const
{
    // Asked on every call and not cached, so a connection opened or replaced later is picked up
    // without telling this object.
    return m_connectionGetter ? m_connectionGetter() : nullptr;
}

QVariant cNewsDBSettings::DatabaseSetting(const QString &ItemName, const QVariant &Default) const
{
    // The local shared_ptr keeps the connection alive for the whole read, which works on the raw
    // pointer.
    const std::shared_ptr<platform::DbConnection> connection = this->connection();
    if (!connection)
        return {};
    // A connection that is closed reads like any failing read: the default.
    if (!connection->isOpen())
        return Default;
    return ReadSettingFromTableADO(connection.get(), ItemName, Default);
}

void cNewsDBSettings::SetDatabaseSetting(const QString &ItemName, const QVariant &Default, const QVariant &Value)
{
    const std::shared_ptr<platform::DbConnection> connection = this->connection();
    // The helper takes Value before Default, the reverse of this method's order. Both are
    // QVariants, so a swap would compile unnoticed.
    if (connection)
        WriteSettingToTableADO(connection.get(), ItemName, Value, Default);
}

// Example: with LastChanged at 10:00:05 and a stored stamp of 10:00:09, the first call moves
// LastChanged to 10:00:09 and returns true; the next finds nothing later and returns false.
bool cNewsDBSettings::CheckSettingsUpdated()
{
    if (!connection())
        return false;
    // Leaves before m_lastChanged is touched, so a save made while the prompt is off is still
    // reported once it is switched on again.
    if (!ReloadSettingsPrompt())
        return false;
    const QString stored = DatabaseSetting(kLastChangedKey, QString()).toString();
    if (stored.isEmpty())
        return false;
    const TimeStamp stamp = TimeFunctions::ParseIsoTime(stored);
    // A Day of -1 marks a text that could not be parsed; it is treated like no stamp at all.
    if (stamp.Day == -1)
        return false;
    // The stamp is taken as UTC and turned into local time, which is what m_lastChanged holds
    // after a save here.
    const QDateTime saved = TimeFunctions::UtcToLocal(DateFromDaySeconds(stamp));
    // The stored time has whole seconds; so has LastChanged after a save of this object's own, which
    // therefore never reads as a later save.
    if (saved > wholeSeconds(m_lastChanged)) {
        // Remembering the stamp is what limits the report to one per save.
        m_lastChanged = saved;
        return true;
    }
    return false;
}

bool cNewsDBSettings::ReloadSettingsPrompt() const
{
    // A missing row reads as 1, so the prompt is on until a 0 is stored.
    return TextFunctions::LeadingNumber(DatabaseSetting(kReloadPromptKey, 1).toString()) != 0;
}

void cNewsDBSettings::SetReloadSettingsPrompt(bool ReloadSettingsPrompt)
{
    // The default is 1, so switching the prompt on removes the row and switching it off stores 0.
    SetDatabaseSetting(kReloadPromptKey, 1, flag(ReloadSettingsPrompt));
}

bool cNewsDBSettings::ReadSettings()
{
    if (!connection())
        return false;
    for (const SettingKey &key : settingKeys()) {
        const QString name = QString::fromLatin1(key.name);
        const QVariant stored = DatabaseSetting(name, key.defaultValue);
        switch (key.kind) {
        case KeyKind::Text:
            // A Null would turn into an empty text; the default, such as "Tahoma" for a font name,
            // is used instead.
            key.set(*this, stored.isNull() ? key.defaultValue : stored);
            break;
        case KeyKind::Highlight:
            m_highlightWords = stored.toString();
            // The clock is read once and the milliseconds are derived from it, so both fields
            // describe the same moment.
            m_highlightWordsRead = QDateTime::currentDateTime();
            m_highlightWordsReadAt = m_highlightWordsRead.toMSecsSinceEpoch();
            break;
        case KeyKind::Password:
            // The same function protects the password in SaveSettings, so this relies on
            // ScrambleText undoing itself when applied twice.
            key.set(*this, GeneralFunctions::ScrambleText(stored.toString()));
            break;
        default:
            // The number is passed on unrounded, and the key's setter rounds and limits it:
            // "180.5" for Stories.ReadWordsPerMinute becomes 180.
            if (const std::optional<double> number = numberOf(key.kind, stored)) {
                key.set(*this, *number);
            } else {
                // A value no whole number can be read from would otherwise stop the whole reading (and
                // the opening of the database with it): the setting keeps to its default.
                WriteDebugLog("Setting '" + name + "' holds "
                                  + (stored.isNull() ? QStringLiteral("Null") : "'" + stored.toString() + "'")
                                  + ", which is not a number: its default " + key.defaultValue.toString()
                                  + " is used",
                              dbmNormal);
                // Goes through the same setter as a stored number: "abc" for
                // Stories.ReadWordsPerMinute ends as 200. Boolean and Number keys come here just
                // for a Null, since any text gives them a number.
                key.set(*this, key.defaultValue.toDouble());
            }
            break;
        }
    }
    // Called for its side effect: it adopts the stored stamp, so that settings just loaded are not
    // reported as new at the next check. The result is of no interest here.
    CheckSettingsUpdated();
    return true;
}

// True means that a connection was there at the start; the outcome of the single writes is not
// part of the result.
bool cNewsDBSettings::SaveSettings(bool UpdateLastChanged)
{
    if (!connection())
        return false;
    for (const SettingKey &key : settingKeys()) {
        // The highlight list is taken straight from its field, as its row has no getter.
        // HighlightWords() would not do, because it can refresh the list from the database and so
        // replace the one about to be saved.
        QVariant value = key.kind == KeyKind::Highlight ? QVariant(m_highlightWords) : key.get(*this);
        // Works on the copy in value, so the password held in the object stays plain text and
        // usable.
        if (key.kind == KeyKind::Password)
            value = GeneralFunctions::ScrambleText(value.toString());
        SetDatabaseSetting(QString::fromLatin1(key.name), key.defaultValue, value);
    }
    // Whole seconds, as the stored time has them (see CheckSettingsUpdated).
    m_lastChanged = wholeSeconds(QDateTime::currentDateTime());
    // The stamp follows the settings, so a workstation that notices it finds the new values
    // already written. Without UpdateLastChanged the save goes unannounced, though m_lastChanged
    // has still moved on.
    if (UpdateLastChanged) {
        SetDatabaseSetting(kLastChangedKey, QString(),
                           FormatDateISO8601(TimeFunctions::ToTimeStamp(m_lastChanged), true, true));
    }
    return true;
}
