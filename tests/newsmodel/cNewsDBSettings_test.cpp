// The database-wide settings on both engines: defaults, round trips, the default rule, unreadable
// stored values and the coordination between workstations.
#include <gtest/gtest.h>

#include "ScratchDatabase.h"

#include "common/ADO_DatabaseFunctions.h"
#include "common/CommonHelpers.h"
#include "common/TimeFunctions.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsDBSettings.h"
#include "platform/font/FontStyle.h"
#include "platform/sql/DbConnection.h"

#include <QDate>
#include <QFile>

#include <functional>

using testsupport::Engine;

namespace {

// A news database object on the scratch database's Settings table, as a workstation holds it.
struct Workstation
{
    // Uses EXPECT because the ASSERT macros return from the function and cannot be used in a
    // constructor. Creating the table must also succeed when it is there already, as two
    // workstations can share one scratch database.
    explicit Workstation(const testsupport::ScratchDatabase &db)
        : connection(std::make_shared<platform::DbConnection>())
    {
        EXPECT_TRUE(connection->open(db.connectText()));
        EXPECT_EQ(CreateSettingsTableADO(connection.get()), 0);
        news.SetADOConnection(connection);
    }
    cNewsDBSettings &settings() { return *news.Settings(); }

    // Shared with the news object, so a test can look at the rows directly through the same
    // connection that the settings use.
    std::shared_ptr<platform::DbConnection> connection;
    cNewsDB news;
};

// Sorted by name, so a test can compare the whole list. A query that fails gives an empty list,
// the same as a table without rows.
QStringList storedItems(platform::DbConnection &connection)
{
    QStringList items;
    auto rows = connection.query("SELECT [Item] FROM [Settings] ORDER BY [Item]");
    for (; rows && !rows->eof(); rows->moveNext())
        items << rows->value(0).toString();
    return items;
}

QString storedValue(platform::DbConnection &connection, const QString &item)
{
    // The name goes in as a parameter and needs no quoting. An empty result can mean no row, an
    // empty value or a failed query, so a check that a row is gone uses storedItems instead.
    auto rows = connection.query("SELECT [Value] FROM [Settings] WHERE [Item]=?", {item});
    return rows && !rows->eof() ? rows->value(0).toString() : QString();
}

QByteArray libraryDebugLog()
{
    QFile file(qEnvironmentVariable("QUENSOR_HOME") + "/DebugFiles/CVStoryEngine45."
               + QDate::currentDate().toString("yyyyMMdd") + ".log");
    // A log that cannot be opened gives empty bytes, in which no text is ever found. A check that
    // something is not in the log therefore needs another beside it for something that is.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One typed property: how to read it, its default, and a value other than the default to set.
struct Property
{
    const char *name;
    // Getter and setter both work on QVariant, so one loop can go through properties of different
    // types.
    std::function<QVariant(cNewsDBSettings &)> get;
    std::function<void(cNewsDBSettings &, const QVariant &)> set;
    QVariant defaultValue;
    QVariant otherValue;
};

// Turns both values into the type the getter returns before they go into the QVariant, so that the
// comparison is between equal types: the plain 200 for ReadWordsPerMinute becomes whatever type
// that getter has. The std::declval stands only inside decltype and is never run, so no settings
// object is made for it.
#define PROP(getter, setter, def, other)                                                                  \
    Property{#getter, [](cNewsDBSettings &s) { return QVariant::fromValue(s.getter()); },                 \
             [](cNewsDBSettings &s, const QVariant &v) { s.setter(v.value<decltype(s.getter())>()); }, \
             QVariant::fromValue(decltype(std::declval<cNewsDBSettings>().getter())(def)),                \
             QVariant::fromValue(decltype(std::declval<cNewsDBSettings>().getter())(other))}
// The same for a member of one of the two fonts, reached through the settings. The name joins both
// parts, as in "StoryBodyFont.Size", so a failure shows which font it concerns.
#define FONT(font, getter, setter, def, other)                                                            \
    Property{#font "." #getter, [](cNewsDBSettings &s) { return QVariant::fromValue(s.font()->getter()); }, \
             [](cNewsDBSettings &s, const QVariant &v) { s.font()->setter(v.value<decltype(s.font()->getter())>()); }, \
             QVariant::fromValue(decltype(std::declval<FontStyle>().getter())(def)),                      \
             QVariant::fromValue(decltype(std::declval<FontStyle>().getter())(other))}

const std::vector<Property> &properties()
{
    // Built at the first call and then shared by the tests. A property added here is covered at
    // once by the default, the transfer and the reset checks, provided that its two values differ.
    static const std::vector<Property> list = {
        PROP(EmailEnabled, SetEmailEnabled, false, true),
        PROP(EmailServerLogin, SetEmailServerLogin, false, true),
        PROP(EmailServer, SetEmailServer, QString(), QString("smtp.example.org")),
        PROP(EmailUserName, SetEmailUserName, QString(), QString("newsdesk")),
        PROP(EmailPassword, SetEmailPassword, QString(), QString("pa'ss word")),
        PROP(ReadWordsPerMinute, SetReadWordsPerMinute, 200, 180),
        FONT(StoryBodyFont, TextColour, SetTextColour, 0, 0x336699),
        FONT(StoryBodyFont, Bold, SetBold, false, true),
        FONT(StoryBodyFont, Italic, SetItalic, false, true),
        FONT(StoryBodyFont, UnderLine, SetUnderLine, false, true),
        FONT(StoryBodyFont, StrikeThru, SetStrikeThru, false, true),
        FONT(StoryBodyFont, Size, SetSize, 3, 5),
        FONT(StoryBodyFont, FontName, SetFontName, QString("Tahoma"), QString("Verdana")),
        // Black and bold off are kept, though neither is the highlight's default.
        FONT(StoryHighlightFont, TextColour, SetTextColour, 255, 0),
        FONT(StoryHighlightFont, Bold, SetBold, true, false),
        FONT(StoryHighlightFont, Italic, SetItalic, false, true),
        FONT(StoryHighlightFont, UnderLine, SetUnderLine, false, true),
        FONT(StoryHighlightFont, StrikeThru, SetStrikeThru, false, true),
        FONT(StoryHighlightFont, Size, SetSize, 3, 1),
        FONT(StoryHighlightFont, FontName, SetFontName, QString("Tahoma"), QString("Arial")),
        PROP(UpdateAudioWithStoryDetails, SetUpdateAudioWithStoryDetails, false, true),
        PROP(DeleteStoryAudio, SetDeleteStoryAudio, false, true),
        PROP(UpdateStoriesWithAudioChanges, SetUpdateStoriesWithAudioChanges, true, false),
        PROP(WarnForAudioInCaptureRange, SetWarnForAudioInCaptureRange, true, false),
        PROP(AlwaysCreatePeakFiles, SetAlwaysCreatePeakFiles, false, true),
        PROP(YondrixBulletinReaderUseHighRateAudio, SetYondrixBulletinReaderUseHighRateAudio, false, true),
        PROP(AlterAudioRangeStart, SetAlterAudioRangeStart, 9001, 8001),
        PROP(AlterAudioRangeEnd, SetAlterAudioRangeEnd, 9999, 8999),
        PROP(CaptureAudioRangeStart, SetCaptureAudioRangeStart, 0, 1001),
        PROP(CaptureAudioRangeEnd, SetCaptureAudioRangeEnd, 0, 1100),
        PROP(ArchiveAudioRangeStart, SetArchiveAudioRangeStart, 9900, 7000),
        PROP(ArchiveAudioRangeEnd, SetArchiveAudioRangeEnd, 9999, 7999),
        PROP(StripEmptyEdgeParagraphs, SetStripEmptyEdgeParagraphs, true, false),
        PROP(StoriesShowUsed, SetStoriesShowUsed, false, true),
        PROP(WarnBodyNotWebBodyChanged, SetWarnBodyNotWebBodyChanged, true, false),
        PROP(WarnTitleNotWebTitleChanged, SetWarnTitleNotWebTitleChanged, true, false),
        PROP(WarnNoBody, SetWarnNoBody, true, false),
        PROP(WarnNoWebBody, SetWarnNoWebBody, false, true),
        PROP(WarnNoWebShortBody, SetWarnNoWebShortBody, false, true),
        PROP(WarnNoWebTitle, SetWarnNoWebTitle, false, true),
        PROP(WarnNoWebSubTitle, SetWarnNoWebSubTitle, false, true),
        PROP(WarnNoAudioOutCue, SetWarnNoAudioOutCue, true, false),
        PROP(WebTitleWarnChars, SetWebTitleWarnChars, 254, 80),
        PROP(WebTitleLimitChars, SetWebTitleLimitChars, 254, 100),
        PROP(WebSubTitleWarnChars, SetWebSubTitleWarnChars, 254, 120),
        PROP(WebSubTitleLimitChars, SetWebSubTitleLimitChars, 254, 140),
        PROP(DisplayImagesPanel, SetDisplayImagesPanel, true, false),
        PROP(MaxImages, SetMaxImages, 3, 6),
        PROP(FixedImageSize, SetFixedImageSize, false, true),
        PROP(ImageWidth, SetImageWidth, 800, 640),
        PROP(ImageHeight, SetImageHeight, 600, 480),
        PROP(ImageBackColour, SetImageBackColour, 16777215, 0),
        PROP(HighlightWords, SetHighlightWords, QString(), QString("fire|flood")),
    };
    return list;
}

#undef PROP
#undef FONT

// Carries only the engine. Each test makes its own scratch database, so no row is left over from
// one test to another.
class SettingsTest : public ::testing::TestWithParam<Engine>
{
};

TEST_P(SettingsTest, EmptyTableGivesEveryDefaultAndSavingDefaultsStoresNothing)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    Workstation here(db);
    ASSERT_TRUE(here.settings().ReadSettings());
    for (const Property &property : properties()) {
        SCOPED_TRACE(property.name);
        EXPECT_EQ(property.get(here.settings()), property.defaultValue);
    }
    // Not in the list of properties, because its setter writes straight to the table instead of
    // waiting for a save.
    EXPECT_TRUE(here.settings().ReloadSettingsPrompt());

    // Saving writes only what differs from the defaults, so an untouched object leaves the table
    // empty. The argument true adds the time of the save, which is what other workstations look
    // at.
    ASSERT_TRUE(here.settings().SaveSettings(false));
    EXPECT_EQ(storedItems(*here.connection), QStringList());
    ASSERT_TRUE(here.settings().SaveSettings(true));
    EXPECT_EQ(storedItems(*here.connection), QStringList{"Settings.LastChanged"});
}

TEST_P(SettingsTest, ChangedValuesReachAnotherWorkstation)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    Workstation here(db);
    // A second object with its own connection to the same database: whatever it reads can have
    // come only through the table.
    Workstation there(db);
    ASSERT_TRUE(here.settings().ReadSettings());
    // This changes the object alone; nothing is in the table until SaveSettings.
    for (const Property &property : properties())
        property.set(here.settings(), property.otherValue);
    // Level 10 only around the save, so that the values written appear in the log for the checks
    // further down.
    here.news.SetDebugMode(10);
    ASSERT_TRUE(here.settings().SaveSettings(true));
    here.news.SetDebugMode(5);

    ASSERT_TRUE(there.settings().ReadSettings());
    for (const Property &property : properties()) {
        SCOPED_TRACE(property.name);
        // The object there has set nothing itself, so a value that was not stored, or was stored
        // in a form that cannot be read back, shows up here as the default.
        EXPECT_EQ(property.get(there.settings()), property.otherValue);
    }
    // The password is never stored as it stands.
    const QString storedPassword = storedValue(*here.connection, "Email.Password");
    // An empty text would pass the next check and the last check on the log to no purpose, so the
    // row must first be shown to hold something.
    EXPECT_FALSE(storedPassword.isEmpty());
    EXPECT_FALSE(storedPassword.contains("pa'ss"));
    // Neither form reaches the log, though every other value written does at this level.
    const QByteArray log = libraryDebugLog();
    // The name and the mail server must be found first. They prove that the log was read and that
    // values are written at this level, which gives the two checks after them their meaning.
    EXPECT_TRUE(log.contains("Name='Email.Password'"));
    EXPECT_TRUE(log.contains("Value='smtp.example.org'"));
    EXPECT_FALSE(log.contains("pa'ss"));
    EXPECT_FALSE(log.contains(storedPassword.toUtf8()));

    // Back to the defaults: every typed row goes again.
    for (const Property &property : properties())
        property.set(there.settings(), property.defaultValue);
    // Saved with false, so the time of the earlier save is neither written anew nor removed, and
    // it is the one row that stays.
    ASSERT_TRUE(there.settings().SaveSettings(false));
    EXPECT_EQ(storedItems(*there.connection), QStringList{"Settings.LastChanged"});
}

TEST_P(SettingsTest, WritingTheDefaultRemovesTheRow)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    Workstation here(db);
    cNewsDBSettings &settings = here.settings();
    ASSERT_TRUE(settings.ReadSettings());

    // The arguments are the name, the default and the new value. The default decides whether a row
    // is kept: 9500 differs from 9001 and is stored as text.
    settings.SetDatabaseSetting("Audio.AlterAudioRangeStart", 9001, 9500);
    EXPECT_EQ(storedValue(*here.connection, "Audio.AlterAudioRangeStart"), "9500");
    // Not the typed property, until the next reading.
    EXPECT_EQ(settings.AlterAudioRangeStart(), 9001);
    // This call goes to the table and so already sees 9500, while the typed property above still
    // holds what was last read.
    EXPECT_EQ(settings.DatabaseSetting("Audio.AlterAudioRangeStart", 9001).toInt(), 9500);
    ASSERT_TRUE(settings.ReadSettings());
    EXPECT_EQ(settings.AlterAudioRangeStart(), 9500);

    // A Long written over an Integer default of the same number is the default.
    settings.SetDatabaseSetting("Audio.AlterAudioRangeStart", 9001, qint64(9001));
    // Numbers are compared by value and not by type. If the types counted, the row would stay and
    // a later change of the default would not reach this database.
    EXPECT_FALSE(storedItems(*here.connection).contains("Audio.AlterAudioRangeStart"));
    settings.SetDatabaseSetting("Email.Server", QString(), "mail");
    // The same rule for text: the empty default replaces "mail" and the row goes.
    settings.SetDatabaseSetting("Email.Server", QString(), QString());
    EXPECT_EQ(storedItems(*here.connection), QStringList());

    // The typed value wins at the next save.
    settings.SetDatabaseSetting("Stories.MaxImages", 3, 9);
    // The table now says 9 and the object 5. As a save writes the typed properties without looking
    // at the rows, the 9 is lost; a value set directly lasts only if ReadSettings comes before the
    // next save.
    settings.SetMaxImages(5);
    ASSERT_TRUE(settings.SaveSettings(false));
    EXPECT_EQ(storedValue(*here.connection, "Stories.MaxImages"), "5");

    // Takes effect in the table at once, with no save. False is kept as "0", and setting it back
    // to the default, true, removes the row.
    settings.SetReloadSettingsPrompt(false);
    EXPECT_EQ(storedValue(*here.connection, "Settings.ReloadSettingsPrompt"), "0");
    EXPECT_FALSE(settings.ReloadSettingsPrompt());
    settings.SetReloadSettingsPrompt(true);
    EXPECT_FALSE(storedItems(*here.connection).contains("Settings.ReloadSettingsPrompt"));
}

TEST_P(SettingsTest, UnreadableStoredValuesFallBackWithoutStoppingTheReading)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    Workstation here(db);
    // A number is read from the start of the text, so "7 images" gives 7, "1e3" gives 1000 and
    // "4.5" is cut to 4. Where no number is found, most cases fall back to their default, as
    // "fast" does to 200. The title warning is different: "none" gives 0 there and not its default
    // of 254. For a yes or no, any number but 0 counts as yes, so "2" is true and "0 thanks" is
    // false.
    const struct
    {
        const char *item;
        QVariant stored;   // an invalid QVariant stores Null
        std::function<QVariant(cNewsDBSettings &)> get;
        QVariant expected;
    } cases[] = {
        {"Stories.ReadWordsPerMinute", "fast", [](cNewsDBSettings &s) { return QVariant(s.ReadWordsPerMinute()); }, qint16(200)},
        {"Audio.AlterAudioRangeStart", QVariant(), [](cNewsDBSettings &s) { return QVariant(s.AlterAudioRangeStart()); }, 9001},
        {"Audio.ArchiveRangeEnd", "  9000 ", [](cNewsDBSettings &s) { return QVariant(s.ArchiveAudioRangeEnd()); }, 9000},
        {"Stories.NormalSize", "4.5", [](cNewsDBSettings &s) { return QVariant(s.StoryBodyFont()->Size()); }, 4},
        {"Stories.HighLightBold", "maybe", [](cNewsDBSettings &s) { return QVariant(s.StoryHighlightFont()->Bold()); }, true},
        {"Stories.MaxImages", "7 images", [](cNewsDBSettings &s) { return QVariant(s.MaxImages()); }, qint16(7)},
        {"Stories.WebTitleWarnChars", "none", [](cNewsDBSettings &s) { return QVariant(s.WebTitleWarnChars()); }, qint16(0)},
        {"Stories.ImageWidth", "1e3", [](cNewsDBSettings &s) { return QVariant(s.ImageWidth()); }, 1000},
        {"Email.Enabled", "2", [](cNewsDBSettings &s) { return QVariant(s.EmailEnabled()); }, true},
        {"Stories.WarnNoBody", "0 thanks", [](cNewsDBSettings &s) { return QVariant(s.WarnNoBody()); }, false},
        {"Stories.NormalFont", QVariant(), [](cNewsDBSettings &s) { return QVariant(s.StoryBodyFont()->FontName()); }, QString("Tahoma")},
    };
    // Inserted directly, because SetDatabaseSetting would leave out values equal to the default,
    // and these rows have to stand in the table exactly as given.
    for (const auto &c : cases)
        ASSERT_TRUE(here.connection->execute("INSERT INTO [Settings] ([Item],[Value]) VALUES (?,?)", {c.item, c.stored}));

    // One reading over all the bad rows together: it must report success and still get to the
    // settings that come after an unreadable one.
    ASSERT_TRUE(here.settings().ReadSettings());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(c.get(here.settings()), c.expected);
    }
    const QByteArray log = libraryDebugLog();
    // Falling back is not silent. The log names the setting and what it holds, so a wrong row can
    // be found.
    EXPECT_TRUE(log.contains("Setting 'Stories.ReadWordsPerMinute' holds 'fast', which is not a number"));
    EXPECT_TRUE(log.contains("Setting 'Audio.AlterAudioRangeStart' holds Null"));
}

TEST_P(SettingsTest, OnlyAnotherWorkstationsLaterSaveCounts)
{
    QUENSOR_SCRATCH_DB(db, GetParam());
    Workstation here(db);
    cNewsDBSettings &settings = here.settings();
    ASSERT_TRUE(settings.ReadSettings());
    // With no time stored there is nothing to compare, and that must not count as a change.
    EXPECT_FALSE(settings.CheckSettingsUpdated());   // nothing saved yet

    ASSERT_TRUE(settings.SaveSettings(true));
    // The save is recorded in whole seconds on both sides, so this object's own save never counts.
    EXPECT_EQ(settings.LastChanged().time().msec(), 0);
    const QString own = storedValue(*here.connection, "Settings.LastChanged");
    // The row holds UTC in whole seconds with a Z at the end, so workstations in different time
    // zones can compare it. LastChanged gives the same moment, which is turned to UTC here for the
    // comparison.
    EXPECT_EQ(own, settings.LastChanged().toUTC().toString("yyyy-MM-ddTHH:mm:ss") + "Z");
    EXPECT_FALSE(settings.CheckSettingsUpdated());

    // Another workstation saves two seconds later.
    const QDateTime later = settings.LastChanged().addSecs(2);
    // Only the time is written, as it would stand after a save elsewhere. It goes around
    // SaveSettings, which would also move this object's own LastChanged and so hide the change.
    settings.SetDatabaseSetting("Settings.LastChanged", QString(),
                                FormatDateISO8601(TimeFunctions::ToTimeStamp(later), true, true));
    // A call that finds a later time also takes it over as LastChanged. The answer is therefore
    // given once for each save: the second call compares equal times and returns false.
    EXPECT_TRUE(settings.CheckSettingsUpdated());
    EXPECT_EQ(settings.LastChanged(), later);
    EXPECT_FALSE(settings.CheckSettingsUpdated());

    // With the prompt off, even a time 60 seconds later is not reported.
    settings.SetReloadSettingsPrompt(false);
    settings.SetDatabaseSetting("Settings.LastChanged", QString(),
                                FormatDateISO8601(TimeFunctions::ToTimeStamp(later.addSecs(60)), true, true));
    EXPECT_FALSE(settings.CheckSettingsUpdated());
}

INSTANTIATE_TEST_SUITE_P(Engines, SettingsTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

// Two different states. Settings with no database behind them refuse to read and save, while
// settings whose connection is merely not open work on with their defaults.
TEST(SettingsWithoutDatabase, ReadsNothingAndWritesNothing)
{
    cNewsDBSettings orphan;
    // An invalid value and not the default "x", so a caller can tell that there was no database to
    // ask.
    EXPECT_FALSE(orphan.DatabaseSetting("Email.Server", "x").isValid());
    orphan.SetDatabaseSetting("Email.Server", QString(), "mail");
    EXPECT_FALSE(orphan.ReadSettings());
    // Fails before any time is recorded, so LastChanged is still the zero date below.
    EXPECT_FALSE(orphan.SaveSettings(true));
    EXPECT_FALSE(orphan.CheckSettingsUpdated());
    EXPECT_EQ(orphan.LastChanged(), TimeFunctions::ZeroDate());

    // A news database object whose connection is closed: every read gives its default.
    cNewsDB news;
    // The connection exists but was never opened. That is enough for ReadSettings to report
    // success, with 200 words a minute as for an empty table.
    news.SetADOConnection(std::make_shared<platform::DbConnection>());
    EXPECT_EQ(news.Settings()->DatabaseSetting("Email.Server", "x").toString(), "x");
    ASSERT_TRUE(news.Settings()->ReadSettings());
    EXPECT_EQ(news.Settings()->ReadWordsPerMinute(), 200);
}

// The settings know the news database only through the connection getter they are given: without one,
// or while it gives nothing, nothing is read or written; a closed connection reads the defaults.
TEST(cNewsDBSettingsConnection, SettingsReachTheDatabaseOnlyThroughTheirGetter)
{
    QUENSOR_SCRATCH_DB(db, Engine::SQLite);
    auto connection = std::make_shared<platform::DbConnection>();
    ASSERT_TRUE(connection->open(db.connectText()));
    ASSERT_EQ(CreateSettingsTableADO(connection.get()), 0);
    cNewsDBSettings settings;
    // No getter has been given yet, so even the default is withheld.
    EXPECT_FALSE(settings.DatabaseSetting("Colour", "red").isValid());
    EXPECT_FALSE(settings.CheckSettingsUpdated());

    std::shared_ptr<platform::DbConnection> given;
    // The lambda holds given by reference, so the assignment further down changes what the
    // settings get without a new call here. It also means that given must live as long as the
    // settings are used.
    settings.SetConnectionGetter([&given] { return given; });
    settings.SetDatabaseSetting("Colour", "red", "blue");
    EXPECT_FALSE(settings.DatabaseSetting("Colour", "red").isValid());

    given = connection;
    EXPECT_EQ(settings.DatabaseSetting("Colour", "red").toString(), "red");   // the getter's nothing wrote nothing
    // The same call as before, now with a connection behind the getter, so this time the row is
    // written.
    settings.SetDatabaseSetting("Colour", "red", "blue");
    EXPECT_EQ(settings.DatabaseSetting("Colour", "red").toString(), "blue");
    connection->close();
    // The row still holds blue, but a closed connection cannot be asked, so the default comes
    // back. The result is valid, unlike the one without a connection.
    EXPECT_EQ(settings.DatabaseSetting("Colour", "red").toString(), "red");
}

} // namespace
