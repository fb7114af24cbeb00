/*
 * Checks free helper functions for SQL text, dates, files, folder choice, text fitting and
 * widgets, mostly by running tables of inputs against exact results. Date cases start from a stamp
 * made of a day and its seconds, built from local calendar values. File cases work in scratch
 * folders, and the helpers that talk to the user go through one shared prompter, which records the
 * boxes shown and hands out queued answers. That prompter, the time zone and the application name
 * outlast the case that sets them. Font metrics and widgets need a running QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QTreeWidget>

#include <ctime>

#include "TestHome.h"
#include "common/CommonHelpers.h"
#include "common/GeneralFunctions.h"
#include "common/TimeFunctions.h"
#include "ScriptedPrompter.h"

namespace {

// The QDateTime is built without a zone and so means local time. A test that depends on the zone
// has to set it before calling this.
TimeStamp stampOf(int year, int month, int day, int hour, int minute, int second)
{
    return TimeFunctions::ToTimeStamp(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

} // namespace

TEST(CommonHelpers, SQLSafeString)
{
    struct Case
    {
        const char *text;
        bool sqlServer;
        bool escapeWildcards;
        const char *expected;
    };
    // Quotes are doubled whatever the flags. The percent sign is bracketed when sqlServer is
    // false, even without escapeWildcards, but for the server only when that flag is set. The
    // underscore is bracketed only with both flags on, and square brackets in the text stay as
    // they are.
    const Case cases[] = {
        {"O'Brien", true, false, "O''Brien"},
        {"O'Brien", false, false, "O''Brien"},
        {"50% off", false, false, "50[%] off"},
        {"50% off", true, false, "50% off"},
        {"50% off", true, true, "50[%] off"},
        {"a_b", true, true, "a[_]b"},
        {"a_b", false, true, "a_b"},
        {"[x]", true, true, "[x]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SQLSafeString(c.text, c.sqlServer, c.escapeWildcards), c.expected);
    }
}

TEST(CommonHelpers, SQLDateLiteral)
{
    const QDateTime date(QDate(2024, 3, 5), QTime(9, 5, 3));
    // The server form is all digits and so independent of language. The other form spells the
    // month in the system locale, which is why its expected text is built from the same locale,
    // and leaves the day unpadded: 5, not 05.
    EXPECT_EQ(SQLDateLiteral(date, true), "'20240305 09:05:03'");
    EXPECT_EQ(SQLDateLiteral(date, false),
              "#" + QLocale::system().monthName(3, QLocale::ShortFormat) + " 5 2024 09:05:03#");
    // An invalid date becomes the bare word NULL, without quotes, so that it can stand in a
    // statement as a value.
    EXPECT_EQ(SQLDateLiteral(QDateTime(), true), "NULL");
}

TEST(CommonHelpers, DateTexts)
{
    // A fixed zone makes the UTC results below predictable: London is one hour ahead of UTC in
    // July and level with it in January. tzset makes the C library take up the changed variable,
    // so both lines come before the first stamp.
    qputenv("TZ", "Europe/London");
    tzset();
    const TimeStamp summer = stampOf(2024, 7, 1, 12, 0, 5);

    EXPECT_EQ(DateFromDaySeconds(summer), QDateTime(QDate(2024, 7, 1), QTime(12, 0, 5)));
    // Seconds are rounded, not cut: 43200.6 becomes 43201, one second past noon.
    EXPECT_EQ(DateFromDaySeconds({summer.Day, 43200.6f}).time(), QTime(12, 0, 1));
    // The date that stands for "no date". A -1 in either the day or the seconds is enough to give
    // it.
    const QDateTime missing(QDate(1899, 12, 29), QTime(0, 0));
    EXPECT_EQ(DateFromDaySeconds({summer.Day, -1}), missing);
    EXPECT_EQ(DateFromDaySeconds({-1, 30}), missing);

    EXPECT_EQ(FormatDateYMDT(summer), "2024-07-01T12:00:05");
    // Rounding can reach the end of the day: 86399.8 becomes 86400 seconds, which has to carry
    // into midnight of the next day instead of showing hour 24.
    EXPECT_EQ(FormatDateYMDT({summer.Day, 86399.8f}), "2024-07-02T00:00:00");

    struct Case
    {
        bool toUtc;
        bool addZ;
        const char *expected;
    };
    // The Z marks a time as UTC, so it is added only when the time was converted as well. Asking
    // for it on a local time changes nothing.
    const Case cases[] = {
        {false, false, "2024-07-01T12:00:05"},
        {false, true, "2024-07-01T12:00:05"},
        {true, false, "2024-07-01T11:00:05"},
        {true, true, "2024-07-01T11:00:05Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatDateISO8601(summer, c.toUtc, c.addZ), c.expected);
    }
    // In winter the conversion leaves 08:30 as it is, which shows that the offset follows the date
    // and is not a fixed hour.
    EXPECT_EQ(FormatDateISO8601(stampOf(2024, 1, 15, 8, 30, 0), true, true), "2024-01-15T08:30:00Z");
    // What is written reads back as the same moment.
    EXPECT_EQ(TimeFunctions::ParseIsoTime(FormatDateISO8601(summer, true, true)), TimeFunctions::StampToUtc(summer));
}

TEST(CommonHelpers, GetTempFile)
{
    // The name decides the prefix expected below: its first three letters, with the space skipped
    // and in upper case, give ZEP.
    GeneralFunctions::SetApplication("ze phra Wire Desk");
    const QString folder = testsupport::makeScratchFolder("temp");

    struct Case
    {
        const char *extension;
        const char *suffix;
    };
    // Either spelling of tmp ends in lower case, while another extension keeps the case it was
    // given. An empty extension still leaves the dot.
    const Case cases[] = {{"TMP", ".tmp"}, {"tmp", ".tmp"}, {"WAV", ".WAV"}, {"", "."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        const QString name = GetTempFile(folder, c.extension);
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(name.startsWith(folder + "/ZEP"));
        EXPECT_TRUE(name.endsWith(c.suffix));
        // The call creates the file, empty, and does not merely propose a name. Its presence on
        // disk is what keeps the name taken.
        EXPECT_EQ(QFileInfo(name).size(), 0);
        EXPECT_TRUE(QFile::exists(name));
    }
    // Only the four files above: a WAV name leaves no .tmp file behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);

    // Every call gives a name nobody else has.
    const QString first = GetTempFile(folder, "WAV");
    const QString second = GetTempFile(folder, "WAV");
    EXPECT_NE(first, second);

    // An empty folder means the system's temporary folder. That lies outside the scratch folder,
    // so the file is removed by hand.
    const QString inTemp = GetTempFile("", "TMP");
    EXPECT_EQ(QFileInfo(inTemp).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QFile::remove(inTemp);

    // A folder that does not exist is not created; the empty name reports the failure. An
    // extension with path separators in it ends the same way.
    EXPECT_EQ(GetTempFile(folder + "/missing", "TMP"), "");
    EXPECT_EQ(GetTempFile(folder, "/../../escape"), "");
}

TEST(CommonHelpers, AppendAndRename)
{
    const QString folder = testsupport::makeScratchFolder("files");
    EXPECT_FALSE(AppendLineToFile("", "x"));
    // The first append creates the file, and each line is closed with CR LF. A missing folder,
    // tried further down, makes the call fail.
    EXPECT_TRUE(AppendLineToFile(folder + "/log.txt", "one"));
    EXPECT_TRUE(AppendLineToFile(folder + "/log.txt", "two"));
    EXPECT_EQ(testsupport::readFile(folder + "/log.txt"), "one\r\ntwo\r\n");
    EXPECT_FALSE(AppendLineToFile(folder + "/missing/log.txt", "x"));

    auto &prompt = testsupport::prompts();
    // This file is the occupied destination of the third refusal. Its content is read again after
    // the loop to show that it was not overwritten.
    ASSERT_TRUE(testsupport::writeFile(folder + "/b.txt", "b"));
    struct Refusal
    {
        QString from;
        QString to;
        const char *reason;
    };
    // Each reason begins with the quote that closes the destination name, because the expected
    // message is put together as source, destination and reason.
    const Refusal refusals[] = {
        {"log.txt", folder + "/c.txt", "' as there was no folder path information included."},
        {folder + "/log.txt", "c.txt", "' as there was no folder path information included."},
        {folder + "/log.txt", folder + "/b.txt", "' as the destination file already exists.."},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.reason);
        // Cleared on every pass, so that the count of one below belongs to this refusal alone.
        prompt.clear();
        EXPECT_EQ(RenameFile(r.from, r.to), -1);
        ASSERT_EQ(prompt.shown().size(), 1);
        EXPECT_EQ(prompt.shown()[0].text, "Could not rename '" + r.from + "' to '" + r.to + r.reason);
        EXPECT_EQ(prompt.shown()[0].icon, platform::PromptIcon::Exclamation);
    }
    EXPECT_EQ(testsupport::readFile(folder + "/b.txt"), "b");

    prompt.clear();
    EXPECT_EQ(RenameFile(folder + "/log.txt", folder + "/renamed.txt"), 0);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(testsupport::readFile(folder + "/renamed.txt"), "one\r\ntwo\r\n");
    // The source went away with the successful rename, so repeating it must fail. Which error
    // number comes back is left open.
    EXPECT_NE(RenameFile(folder + "/log.txt", folder + "/again.txt"), 0);
}

TEST(CommonHelpers, BrowseForFolder)
{
    const QString start = testsupport::makeScratchFolder("browse");
    auto &prompt = testsupport::prompts();

    // Scripted, without a picker of ours: nothing shown, the start folder comes back.
    EXPECT_EQ(BrowseForFolder(nullptr, "Choose", start), start);
    EXPECT_TRUE(prompt.shown().isEmpty());

    QStringList answers;
    QStringList startsSeen;
    testsupport::prompts().setFolderPicker([&](QWidget *, const QString &, const QString &from) {
        startsSeen << from;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    });

    // The closing slash of the picked folder is dropped from the result.
    answers = {start + "/"};
    EXPECT_EQ(BrowseForFolder(nullptr, "Choose", start), start);

    // A typed folder that does not exist: No opens the picker again, Yes creates it.
    const QString typed = start + "/new/folder";
    // The same folder is needed twice: the first pick meets No and reopens the picker, the second
    // meets Yes. Neither "new" nor "folder" exists yet, so both levels are created.
    answers = {typed, typed};
    prompt.clear();
    prompt.queueAnswer(platform::PromptAnswer::No);
    prompt.queueAnswer(platform::PromptAnswer::Yes);
    EXPECT_EQ(BrowseForFolder(nullptr, "Choose", start), typed);
    EXPECT_TRUE(QFileInfo(typed).isDir());
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].text,
              "The folder '" + typed + "' cannot be found\n\nDo you want it to be created for you?");
    EXPECT_EQ(prompt.shown()[0].icon, platform::PromptIcon::Question);
    EXPECT_EQ(prompt.shown()[0].buttons, platform::PromptButtons::YesNo);

    answers.clear();
    EXPECT_EQ(BrowseForFolder(nullptr, "Choose", ""), "");   // cancelled
    // Without a start folder the picker opens at the home folder, yet cancelling still returns an
    // empty text and not that folder.
    EXPECT_EQ(startsSeen.last(), QDir::homePath());
    // The picker holds references to the local lists, and the prompter outlives this test, so it
    // has to be taken off before they are destroyed.
    testsupport::prompts().setFolderPicker({});
}

TEST(CommonHelpers, FitTextToWidth)
{
    const QFontMetrics metrics{QFont()};
    const QString text = "Storm over the city";
    EXPECT_EQ(FitTextToWidth(metrics, "", 100), "");
    EXPECT_EQ(FitTextToWidth(metrics, text, 0), "");
    // A width exactly equal to the text's own counts as fitting, so nothing is cut.
    EXPECT_EQ(FitTextToWidth(metrics, text, metrics.horizontalAdvance(text)), text);
    // Cut inside "the": back to the end of "over".
    EXPECT_EQ(FitTextToWidth(metrics, text, metrics.horizontalAdvance("Storm over th")), "Storm over");
    // No space met: the characters that fit.
    EXPECT_EQ(FitTextToWidth(metrics, "Stormy", metrics.horizontalAdvance("Stor")), "Stor");
}

// At every width the cut is the one the character-by-character rule gives: the last space up to the
// first character that does not fit (a space that does not fit included), else the characters that fit.
TEST(CommonHelpers, FitTextToWidthCutsAsTheRuleAtEveryWidth)
{
    const auto byCharacter = [](const QFontMetrics &metrics, const QString &text, int width) {
        QString result;
        // -1 means that no space was met. Index 0 is a real one: " Leading space" cut inside its
        // first word gives an empty text.
        qsizetype lastSpace = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The space is noted before the width test, so one that does not fit itself still
            // marks the cut. In "Storm over the city", cut inside "the", the last space is at
            // index 10 and the first ten characters, "Storm over", remain.
            if (text.at(i) == QLatin1Char(' '))
                lastSpace = i;
            // The whole text so far is measured again with the new character, since the widths of
            // single characters need not add up to the width of the text.
            if (metrics.horizontalAdvance(result + text.at(i)) > width)
                return lastSpace >= 0 ? text.left(lastSpace) : result;
            result += text.at(i);
        }
        return result;
    };
    QFont bold;
    bold.setBold(true);
    for (const QFont &font : {QFont(), bold}) {
        const QFontMetrics metrics(font);
        for (const QString &text : {QStringLiteral("Fire Crews Called To Blaze At  Harbour Warehouse Overnight"),
                                   QStringLiteral(" Leading space"), QStringLiteral("Oneverylongwordwithoutanyspace")}) {
            // Runs from a negative width to one pixel past the full text, so both ends of the
            // range are covered.
            for (int width = -1; width <= metrics.horizontalAdvance(text) + 1; ++width)
                ASSERT_EQ(FitTextToWidth(metrics, text, width), byCharacter(metrics, text, width))
                    << text.toStdString() << " at " << width;
        }
    }
}

TEST(CommonHelpers, ListAndComboHelpers)
{
    QTreeWidget list;
    list.setColumnCount(3);
    list.setColumnWidth(0, 50);
    list.setColumnWidth(1, 70);
    list.setColumnWidth(2, 90);
    // The given column is left out: 50 + 70 = 140. Column 4 does not exist, so nothing is left out
    // and the sum is 210.
    EXPECT_EQ(GetOtherColumnsWidth(&list, 2), 140);
    EXPECT_EQ(GetOtherColumnsWidth(&list, 4), 210);
    EXPECT_EQ(GetOtherColumnsWidth(nullptr, 1), 0);

    QComboBox combo;
    SetComboEnabled(&combo, false);
    EXPECT_FALSE(combo.isEnabled());
    // A disabled combo has its Base colour replaced by the application's Button colour; enabling
    // it again must bring the usual Base back.
    EXPECT_EQ(combo.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    SetComboEnabled(&combo, true);
    EXPECT_TRUE(combo.isEnabled());
    EXPECT_EQ(combo.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    // A null combo must be accepted; the test passes here by the call returning.
    SetComboEnabled(nullptr, true);
}
