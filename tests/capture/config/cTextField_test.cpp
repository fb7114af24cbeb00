/*
 * Checks a rule that cuts one value out of a text, cleans it, and can write a value back into a
 * fixed layout. A rule narrows the text step by step, by line or table cell, then column, then
 * prefix, and ends the value by length or suffix. GetField returns the caller's default when a
 * step fails, and it leaves the positions of that call behind, so they are read after it.
 * Positions count from 1, and the end is one past the last character. The later tests store rules
 * in a configuration file and read them into new objects.
 */
#include "capture/config/cTextField.h"

#include "common/TimeFunctions.h"
#include "common/TimeStamp.h"
#include "platform/ini/IniFile.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QVariant>

#include <limits>

namespace {

// An unlikely text, so that a failed rule can be told from one that found an empty value.
const QString kDefault = QStringLiteral("<default>");

// The defaults switch every setting off, so a case names just the settings it tests. Designated
// initialisers must follow the order of these members, so moving one breaks the cases that use it.
struct Rule
{
    int line = 0;
    int start = 0;
    int length = 0;
    int cell = 0;
    QString prefix = {};
    QString suffix = {};
    bool allowMissingSuffix = false;
    bool keepHTML = false;
};

// Markers go through the raw setters, so a case may write {0D}{0A} and have it decoded.
cTextField makeRule(const Rule &r)
{
    cTextField field;
    field.LineNumber = r.line;
    field.Start = r.start;
    field.Length = r.length;
    field.HTMLCellNumber = r.cell;
    field.SetRawPrefix(r.prefix);
    field.SetRawSuffix(r.suffix);
    field.SetAllowMissingSuffix(r.allowMissingSuffix);
    field.SetKeepHTML(r.keepHTML);
    return field;
}

QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

} // namespace

TEST(cTextField, GetFieldLocatesByEachModeAndCombination)
{
    // Line 3 of this text starts at position 40.
    const QString fortyText = repeated('a', 19) + "\n" + repeated('b', 18) + "\n" + "cccc" + "VALUE";
    // The second cell's tag differs in case and carries an attribute. It ends at character 35, so
    // "y" is expected at 36 with the end at 37.
    const QString table = QStringLiteral("<table><tr><td>x</td><TD class=\"b\">y</td></tr></table>");

    struct Case
    {
        const char *name;
        Rule rule;
        QString source;
        QString expected;
        int lastStart;   // -1: not checked
        int lastEnd;
    };
    // For a line and a column together, the reported start is the sum of both positions: 40 + 5 =
    // 45. With a missing suffix allowed, ">ABCDEF" starts at 2 and ends at 7, which leaves out the
    // F. With a length, the suffix must lie inside the window: "abXcd" with length 3 is searched
    // as "abX", giving "ab". Before a line feed suffix, a carriage return is dropped from the
    // value, and if nothing else is left the rule fails.
    const Case cases[] = {
        {"length alone locates nothing", {.length = 10}, "some text here", kDefault, 0, 0},
        {"suffix alone locates nothing", {.suffix = "x"}, "abxcd", kDefault, 0, 0},
        {"line runs to the end of the text", {.line = 3}, "L1\nL2\nL3 a\nL4", "L3 a\nL4", 7, 14},
        {"missing line feed fails", {.line = 3}, "a\nb", kDefault, 0, 0},
        {"line 1 takes the text from position 1", {.line = 1}, "abc\ndef", "abc\ndef", 1, 8},
        {"column beyond the end fails", {.start = 10}, "abc", kDefault, 10, 0},
        {"column", {.start = 3}, "abcdef", "cdef", 3, 7},
        {"prefix ignores case", {.prefix = "TITLE:", .suffix = "{0D}{0A}"}, "x title:News\r\nmore", "News", 9, 13},
        {"prefix in mixed case", {.prefix = "TITLE:", .suffix = "{0D}{0A}"}, "Title:News\r\n", "News", 7, 11},
        {"up to a line feed, without the carriage return of a Windows line end",
         {.prefix = "Title:", .suffix = "{0A}"}, "Title:News\r\nmore", "News", 7, 11},
        {"up to a line feed, a line of a carriage return alone fails", {.line = 2, .suffix = "{0A}"}, "a\r\n\r\nb",
         kDefault, -1, 0},
        {"up to a line feed, a carriage return inside the line stays", {.line = 1, .suffix = "{0A}"}, "a\rb\nc",
         "a\rb", 1, 4},
        {"prefix not found fails", {.prefix = "TITLE:"}, "no marker", kDefault, 0, 0},
        {"prefix at the very end fails", {.prefix = "END"}, "the END", kDefault, 0, 0},
        {"suffix at the first character fails", {.prefix = "[", .suffix = "]"}, "[]x", kDefault, -1, 0},
        {"missing suffix fails without the flag", {.prefix = ">", .suffix = "<"}, ">ABCDEF", kDefault, -1, 0},
        {"missing suffix allowed drops the last character",
         {.prefix = ">", .suffix = "<", .allowMissingSuffix = true}, ">ABCDEF", "ABCDE", 2, 7},
        {"missing suffix allowed on one character fails",
         {.prefix = ">", .suffix = "<", .allowMissingSuffix = true}, ">A", kDefault, -1, 0},
        {"suffix searched within the length", {.start = 1, .length = 3, .suffix = "X"}, "abXcd", "ab", 1, 3},
        {"suffix beyond the length fails", {.start = 1, .length = 3, .suffix = "X"}, "abcdX", kDefault, -1, 0},
        {"each further step adds its own position", {.line = 3, .start = 5}, fortyText, "VALUE", 45, 50},
        {"line then prefix", {.line = 2, .prefix = "by "}, "Title\nWritten by Ann\n", "Ann\n", 19, 23},
        {"second cell, upper-case tag with attributes", {.cell = 2}, table, "y", 36, 37},
        {"cell that is not there", {.cell = 2}, "<td>x</td>", kDefault, 0, 0},
        {"cell then prefix", {.cell = 1, .prefix = "="}, "<td>a=b</td>", "b", 8, 9},
        {"empty source", {.start = 1}, QString(), kDefault, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cTextField field = makeRule(c.rule);
        EXPECT_EQ(field.GetField(c.source, kDefault), c.expected);
        // Some failing cases have got past a first step and leave a start behind, which -1
        // excludes from the check. The end is checked in every case and is 0 after a failure.
        if (c.lastStart >= 0) {
            EXPECT_EQ(field.LastStartPosition(), c.lastStart);
        }
        EXPECT_EQ(field.LastEndPosition(), c.lastEnd);
    }
}

// A headline after the blank line a wire's start marker leaves, or on the first line of a story file.
TEST(cTextField, ALineCountedAmongTheLinesWithTextIsThatOneLine)
{
    struct Case
    {
        const char *what;
        int line;
        QString prefix;
        QString source;
        QString expected;
    };
    const Case cases[] = {
        {"after a wire's start marker", 1, {}, "\r\nRIVER RISES\r\nThe river rose.\r\n", "RIVER RISES"},
        {"a story file's first line", 1, {}, "River rises\nThe river rose.\n", "River rises"},
        {"after blank and white lines", 1, {}, " \r\n\t\r\n\r\nHeadline", "Headline"},
        {"the second line with text", 2, {}, "\r\nHeadline\r\n\r\nFirst line of the body\r\nmore", "First line of the body"},
        {"a prefix within the line", 1, "By ", "\r\nBy Ann Other\r\nBody", "Ann Other"},
        {"no line with text", 1, {}, "\r\n  \r\n", kDefault},
        {"fewer lines with text than wanted", 3, {}, "one\r\n\r\ntwo\r\n", kDefault},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cTextField rule;
        rule.LineNumber = c.line;
        rule.LinesWithText = true;
        rule.SetRawPrefix(c.prefix);
        EXPECT_EQ(rule.GetField(c.source, kDefault), c.expected);
    }
    // Without it, a line number counts every line and the value runs on to the end of the text.
    cTextField everyLine;
    everyLine.LineNumber = 2;
    EXPECT_EQ(everyLine.GetField("\r\nRIVER RISES\r\nBody", kDefault), "RIVER RISES\r\nBody");
}

TEST(cTextField, PositionsOfAPrefixRuleFrameTheValueInTheSource)
{
    cTextField field = makeRule({.prefix = "Slug: ", .suffix = "{0A}"});
    // With plain line feeds the header takes 7 characters and the prefix 6, so FIRE starts at 14
    // and ends at 18. The Windows line end moves both by one.
    for (const QString &source : {QStringLiteral("Header\nSlug: FIRE\nBody"), QStringLiteral("Header\r\nSlug: FIRE\r\nBody")}) {
        const QString value = field.GetField(source, kDefault);
        ASSERT_EQ(value, "FIRE");
        // mid counts from 0 and the reported start from 1, hence the minus 1. The end is one past
        // the value, so end minus start is its length.
        EXPECT_EQ(source.mid(field.LastStartPosition() - 1, field.LastEndPosition() - field.LastStartPosition()), value);
    }
}

TEST(cTextField, CleansTheValue)
{
    struct Case
    {
        const char *name;
        QString source;
        bool keepHTML;
        int correctCase;
        QString replace;   // one raw replace-with-spaces entry
        QString expected;
    };
    // A closing tag is what sets off the HTML conversion. "&lt;x<br>" has none, so even its entity
    // stays as it is. "<b></b>" was located and then emptied, which gives an empty string and not
    // the default. Case modes 1 to 3 give upper, lower and proper case, and 7 changes nothing.
    const Case cases[] = {
        {"markup removed", "A<b>B</b>", false, 0, {}, "AB"},
        {"markup kept", "A<b>B</b>", true, 0, {}, "A<b>B</b>"},
        {"paragraphs become CR LF, tabs stay", "<p>a\tb</p><p>c</p>", false, 0, {}, "a\tb\r\nc"},
        {"no closing tag: no conversion", "&lt;x<br>", false, 0, {}, "&lt;x<br>"},
        {"emptied by the conversion: empty, not the default", "<b></b>", false, 0, {}, ""},
        {"escaped comma replaced by blanks", "a,b,c", false, 0, "{2C}", "a b c"},
        {"replacement ignores case", "xAxa", false, 0, "a", "x x "},
        {"upper case", "Mixed Case", false, 1, {}, "MIXED CASE"},
        {"lower case", "Mixed Case", false, 2, {}, "mixed case"},
        {"proper case keeps double blanks", "hELLO  wORLD", false, 3, {}, "Hello  World"},
        {"unknown case mode leaves the text", "mIxEd", false, 7, {}, "mIxEd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Column 1 takes the whole text, so a difference in the result comes from the cleaning.
        cTextField field = makeRule({.start = 1, .keepHTML = c.keepHTML});
        field.CorrectCase = c.correctCase;
        // Cases without a replacement pass an empty string here, which adds no entry.
        field.AddToReplaceWithSpaces(c.replace);
        EXPECT_EQ(field.GetField(c.source, kDefault), c.expected);
    }
}

TEST(cTextField, MarkersThatDecodeToNothingNeverStall)
{
    cTextField field = makeRule({.start = 1, .length = 6});
    // {zz} is no hexadecimal code and decodes to an empty string. A loop that replaced an empty
    // text, or filled up with an empty pad, would never come to an end.
    field.AddToReplaceWithSpaces(QStringLiteral("{zz}"));
    field.SetRawPadChar(QStringLiteral("{zz}"));
    EXPECT_EQ(field.PadChar(), QString());
    EXPECT_EQ(field.GetField(QStringLiteral("abc"), kDefault), "abc");

    QString destination;
    EXPECT_TRUE(field.SetField(destination, QStringLiteral("AB")));
    // With an empty pad character, blanks fill the length: "AB" plus four blanks makes 6.
    EXPECT_EQ(destination, "AB    ");

    cTextField onlyEmptyMarkers = makeRule({.prefix = "{zz}", .suffix = "{qq}"});
    // The decoded markers count here, not the raw ones, which are not empty.
    EXPECT_FALSE(onlyEmptyMarkers.HasSettings());
    EXPECT_EQ(onlyEmptyMarkers.GetField(QStringLiteral("abc"), kDefault), kDefault);
}

TEST(cTextField, RawAndDecodedMarkersStayInStep)
{
    cTextField field;
    EXPECT_EQ(field.RawPadChar(), " ");
    EXPECT_EQ(field.PadChar(), " ");
    field.SetRawPrefix(QStringLiteral("{0D}{0A}TITLE{3A}"));
    field.SetRawSuffix(QStringLiteral("{20}"));
    field.SetRawPadChar(QStringLiteral("{2E}"));
    EXPECT_EQ(field.RawPrefix(), "{0D}{0A}TITLE{3A}");
    EXPECT_EQ(field.Prefix(), "\r\nTITLE:");
    EXPECT_EQ(field.Suffix(), " ");
    EXPECT_EQ(field.PadChar(), ".");
}

TEST(cTextField, HasSettingsLooksAtMarkersAndPositionsOnly)
{
    cTextField field;
    // Type, case and replacements shape a value that was already located, so they do not make a
    // rule on their own.
    field.FieldType = QStringLiteral("date");
    field.CorrectCase = 1;
    field.AddToReplaceWithSpaces(QStringLiteral(","));
    EXPECT_FALSE(field.HasSettings());
    field.HTMLCellNumber = 1;
    EXPECT_TRUE(field.HasSettings());
    field.HTMLCellNumber = 0;
    // A suffix alone counts as a setting, although GetField locates nothing by it, so HasSettings
    // being true does not promise a value.
    field.SetRawSuffix(QStringLiteral("]"));
    EXPECT_TRUE(field.HasSettings());
}

TEST(cTextField, AddToReplaceWithSpacesNumbersEntriesFromZero)
{
    cTextField field;
    EXPECT_EQ(field.AddToReplaceWithSpaces(QStringLiteral(",")), 0);
    EXPECT_EQ(field.AddToReplaceWithSpaces(QStringLiteral(";")), 1);
    // An empty entry also returns 0, the same number as the first entry, so the size is checked to
    // show that nothing was added.
    EXPECT_EQ(field.AddToReplaceWithSpaces(QString()), 0);
    EXPECT_EQ(field.ReplaceWithSpaces().size(), 2);
    field.ClearReplaceWithSpaces();
    EXPECT_TRUE(field.ReplaceWithSpaces().isEmpty());
}

TEST(cTextField, SetFieldWritesAFixedLayout)
{
    struct Case
    {
        const char *name;
        Rule rule;
        QString destination;
        QVariant data;
        QString expected;
    };
    const Case cases[] = {
        {"new line, column and padding", {.line = 2, .start = 5, .length = 4}, QString(), QStringLiteral("AB"),
         "\r\n    AB  "},
        {"no column appends", {.line = 1}, "abc\r\nxyz", QStringLiteral("XY"), "abcXY\r\nxyz"},
        {"overwrites in place", {.start = 3}, "0123456789", QStringLiteral("xy"), "01xy456789"},
        {"markers around the value", {.start = 1, .prefix = "[", .suffix = "]"}, "....", QStringLiteral("v"),
         "[v]."},
        {"longer value is kept whole", {.start = 1, .length = 2}, "abcdef", QStringLiteral("WXYZ"), "WXYZef"},
        {"no value leaves the padding", {.start = 2, .length = 2}, "abcd", QVariant(), "a  d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rule is const, so writing a value may not change it or its positions.
        const cTextField field = makeRule(c.rule);
        QString destination = c.destination;
        EXPECT_TRUE(field.SetField(destination, c.data));
        EXPECT_EQ(destination, c.expected);
    }
}

TEST(cTextField, SetFieldFormatsByFieldType)
{
    struct Case
    {
        const char *name;
        QString type;
        QString format;
        QVariant data;
        QString expected;
    };
    const TimeStamp stamp = TimeFunctions::ToTimeStamp(QDateTime(QDate(2024, 3, 5), QTime(6, 30)));
    // Type names are compared without case. In the formats mm is the month and nn the minutes, so
    // "hh:nn" gives 06:30. The text type ignores its format, and "3.14159" stays whole.
    const Case cases[] = {
        {"date", "DATE", "dd/mm/yyyy", QDate(2024, 3, 5), "05/03/2024"},
        {"number", "number", "0.00", 3.14159, "3.14"},
        {"number with thousands", "Number", "#,##0", 1234567, "1,234,567"},
        {"stored date record", "sdate", "yyyy-mm-dd hh:nn", QVariant::fromValue(stamp), "2024-03-05 06:30"},
        {"text is written as it is", "text", "0.00", QStringLiteral("3.14159"), "3.14159"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cTextField field = makeRule({.start = 1});
        field.FieldType = c.type;
        field.FieldFormat = c.format;
        QString destination;
        EXPECT_TRUE(field.SetField(destination, c.data));
        EXPECT_EQ(destination, c.expected);
    }
}

TEST(cTextField, SetFieldRefusesCellsAndValuesThatAreNoDateRecord)
{
    const QString before = QStringLiteral("unchanged");
    // A table cell can be read from but not written to. The call has to refuse before it touches
    // the destination.
    cTextField cell = makeRule({.cell = 1});
    QString destination = before;
    EXPECT_FALSE(cell.SetField(destination, QStringLiteral("x")));
    EXPECT_EQ(destination, before);

    cTextField date = makeRule({.start = 1});
    date.FieldType = QStringLiteral("SDate");
    // This type takes a TimeStamp record. A plain QDate is refused here, although the "date" type
    // accepts one.
    EXPECT_FALSE(date.SetField(destination, QDate(2024, 1, 1)));
    EXPECT_EQ(destination, before);
}

TEST(cTextField, ConfigFileGroupRestoresEveryValue)
{
    const QString file = testsupport::makeScratchFolder("rule") + "/Source.ini";
    cTextField written;
    written.LineNumber = 2;
    written.Start = 3;
    written.Length = 4;
    written.CorrectCase = 3;
    written.HTMLCellNumber = 5;
    written.FieldType = QStringLiteral("datetime");
    written.FieldFormat = QStringLiteral("yyyy-mm-dd");
    written.SetRawPrefix(QStringLiteral("{0D}{0A}By{3A}"));
    written.SetRawSuffix(QStringLiteral("{0D}"));
    written.SetRawPadChar(QStringLiteral("{2E}"));
    written.AddToReplaceWithSpaces(QStringLiteral(";"));
    written.AddToReplaceWithSpaces(QStringLiteral("{7C}"));
    written.LinesWithText = true;
    ASSERT_TRUE(written.WriteToConfigFile(file, "TextData", "Author"));
    EXPECT_TRUE(platform::IniFile::keyNames(file, "TextData").contains("Author.padChar"));

    // A new object does the reading, so the values set above can reach it only through the file.
    cTextField read;
    EXPECT_TRUE(read.ReadFromConfigFile(file, "TextData", "Author"));
    EXPECT_EQ(read.LineNumber, 2);
    EXPECT_EQ(read.Start, 3);
    EXPECT_EQ(read.Length, 4);
    EXPECT_EQ(read.CorrectCase, 3);
    EXPECT_EQ(read.HTMLCellNumber, 5);
    EXPECT_EQ(read.FieldType, "datetime");
    EXPECT_EQ(read.FieldFormat, "yyyy-mm-dd");
    EXPECT_EQ(read.RawPrefix(), written.RawPrefix());
    // Reading has to decode the raw marker again, or GetField would search for the braces.
    EXPECT_EQ(read.Prefix(), "\r\nBy:");
    EXPECT_EQ(read.RawSuffix(), "{0D}");
    EXPECT_EQ(read.RawPadChar(), "{2E}");
    EXPECT_EQ(read.ReplaceWithSpaces(), written.ReplaceWithSpaces());
    EXPECT_TRUE(read.LinesWithText);

    // An empty field type and the default pad are not stored: they read back as "Text" and one blank.
    cTextField plain;
    plain.Start = 1;
    // This goes into the same group as the full rule above, so keys left from it must be deleted,
    // not just left unwritten.
    ASSERT_TRUE(plain.WriteToConfigFile(file, "TextData", "Author"));
    EXPECT_FALSE(platform::IniFile::keyExists(file, "TextData", "Author.PadChar"));
    EXPECT_FALSE(platform::IniFile::keyExists(file, "TextData", "Author.LinesWithText")) << "files without it stay as they were";
    cTextField readPlain;
    EXPECT_TRUE(readPlain.ReadFromConfigFile(file, "TextData", "Author"));
    EXPECT_EQ(readPlain.FieldType, "Text");
    EXPECT_EQ(readPlain.PadChar(), " ");
    // The first rule stored 2 here, so 0 shows that the second write replaced it.
    EXPECT_EQ(readPlain.LineNumber, 0);
}

TEST(cTextField, ConfigFileGroupKeepsBlanksAtTheEndsOfMarkers)
{
    const QString file = testsupport::makeScratchFolder("blank-rule") + "/Source.ini";
    cTextField written;
    written.SetRawPrefix(QStringLiteral("By "));
    written.SetRawSuffix(QStringLiteral(" "));
    written.SetRawPadChar(QStringLiteral("  "));
    // Blanks at the ends of a marker could be lost in the file, so the leading one is stored as
    // its code. That is why this entry reads back as "{20}x".
    written.AddToReplaceWithSpaces(QStringLiteral(" x"));
    ASSERT_TRUE(written.WriteToConfigFile(file, "TextData", "Author"));
    cTextField read;
    ASSERT_TRUE(read.ReadFromConfigFile(file, "TextData", "Author"));
    EXPECT_EQ(read.Prefix(), "By ");
    EXPECT_EQ(read.Suffix(), " ");
    EXPECT_EQ(read.PadChar(), "  ");
    EXPECT_EQ(read.ReplaceWithSpaces(), QStringList{"{20}x"});
    // The prefix "By " ends at character 3, and the suffix is the next blank, after "Jo". Had the
    // suffix lost its blank, the value would run on to the end.
    EXPECT_EQ(read.GetField("By Jo Bloggs here", kDefault), "Jo");
}

// A column from the configuration file may be any number up to the largest int: one past the text fails
// the rule, whatever came before it, and no position overflows.
TEST(cTextField, ColumnsPastTheTextFailTheRule)
{
    const QString file = testsupport::makeScratchFolder("far-column") + "/Source.ini";
    ASSERT_TRUE(testsupport::writeFile(file, "[TextData]\r\nTitle.Start=99999999999\r\nTitle.LineNumber=2\r\n"));
    cTextField farRule;
    ASSERT_TRUE(farRule.ReadFromConfigFile(file, "TextData", "Title"));
    // 99999999999 does not fit an int and is expected to be held at the largest one, not wrapped
    // to another number.
    EXPECT_EQ(farRule.Start, std::numeric_limits<int>::max());

    struct Case { int line; int start; const char *prefix; const char *text; const char *value; };
    const Case cases[] = {
        {2, std::numeric_limits<int>::max(), "", "one\ntwo", nullptr},
        {0, std::numeric_limits<int>::max(), "", "text", nullptr},
        {0, 5, "", "text", nullptr},
        {0, 4, "", "text", "t"},
        {2, 2, ">", "one\nt>wo", "wo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        cTextField field = makeRule({.line = c.line, .start = c.start, .prefix = QString::fromUtf8(c.prefix)});
        const QString value = field.GetField(QString::fromUtf8(c.text), kDefault);
        EXPECT_EQ(value, c.value ? QString::fromUtf8(c.value) : kDefault);
        // An overflowed sum would typically show up as a negative position.
        EXPECT_GE(field.LastStartPosition(), 0);
        EXPECT_GE(field.LastEndPosition(), 0);
    }
}

TEST(cTextField, ConfigFileGroupNeedsFileSectionAndPrefix)
{
    const QString file = testsupport::makeScratchFolder("rule-empty") + "/Source.ini";
    cTextField rule;
    rule.Start = 7;
    EXPECT_FALSE(rule.WriteToConfigFile(file, QString(), "Title"));
    EXPECT_FALSE(rule.ReadFromConfigFile(file, QString(), "Title"));
    EXPECT_FALSE(rule.ReadFromConfigFile(QString(), "TextData", "Title"));
    // The refused reads must leave the rule alone. Start keeps its 7, and the type stays empty,
    // where a successful read without a stored type would have set it to "Text".
    EXPECT_EQ(rule.Start, 7);
    EXPECT_EQ(rule.FieldType, QString());
}
