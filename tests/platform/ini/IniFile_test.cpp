/*
 * Checks reading and editing of INI files against real files in scratch folders. A typical test
 * writes exact bytes, calls the static IniFile functions with the file's path, and compares either
 * the values read or the whole file byte for byte, so that an edit which disturbs a neighbouring
 * line fails. IniFile keeps a cache between calls, shared by the tests; where a result has to come
 * from the disk, the test reads the raw bytes or calls clearCache first. The last test gathers
 * writes in a Batch, whose commit must come before its scope ends.
 */
#include "platform/ini/IniFile.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <thread>

using platform::IniFile;

namespace {

// Gives a path only; the file is left to the caller to make, which is how
// MissingFileReadsAsDefault gets a name with nothing behind it.
QString scratchFile(const QString &name)
{
    return testsupport::makeScratchFolder("ini") + '/' + name;
}

// The same text with "%" as each line end, so one fixture serves CR LF and LF files.
QByteArray withEnds(const char *text, const QByteArray &end)
{
    // Each "%" is replaced, so a fixture cannot hold a real percent sign. With CR LF, "[A]%x=1%"
    // becomes "[A]\r\nx=1\r\n".
    return QByteArray(text).replace("%", end);
}

} // namespace

// Names match without regard to letter case, the first of several equal keys wins, and blocks of
// the same section name count as one section.
TEST(IniFile, ReadsByProfileRules)
{
    const QString file = scratchFile("read.ini");
    // Some literals are split right after a hex escape because the escape takes in as many hex
    // digits as follow: without the split, the "e" after \x9F or \xAA would become part of the
    // number. The last two keys differ only in their first letter, the Kelvin sign U+212A against
    // a plain K, which are equal once case is folded.
    ASSERT_TRUE(testsupport::writeFile(file,
        "; a comment\r\n"
        "[General]\r\n"
        "Name = Wire One  \r\n"
        "NAME=shadowed by the first\r\n"
        "Quoted=\"  padded  \"\r\n"
        "Single='x'\r\n"
        "HalfQuote=\"abc\r\n"
        "Inner=a \"b\" c\r\n"
        "Empty=\r\n"
        "\tIndented\t=\tvalue\t\r\n"
        "Escapes={20}x{0D}{0A}\r\n"
        "Markers=a=b;c # d\r\n"
        "Not a key line\r\n"
        "#Hash=a comment too\r\n"
        "[Numbers]\r\n"
        "Leading=12abc\r\n"
        "Negative=-5\r\n"
        "Word=x\r\n"
        "Plus=+7\r\n"
        "Spaced=  42  \r\n"
        "InQuotes=\"8\"\r\n"
        "Blank=\r\n"
        "Huge=99999999999\r\n"
        "HugeNegative=-99999999999\r\n"
        "[general]\r\n"
        "Later=from the second block\r\n"
        "[Other]\r\n"
        "Name=other\r\n"
        "Gr\xC3\xB6\xC3\x9F" "e=big\r\n"
        "\xE2\x84\xAA" "elvin=cold\r\n"
        "KELVIN=shadowed by the sign that folds to k\r\n"));

    struct Case { const char *section; const char *key; const char *expected; };
    // Spaces and tabs around names and values are dropped, then one matching pair of quotes, so "
    // padded  " keeps its inner spaces while HalfQuote keeps its lone quote. The first "=" splits
    // the line, which leaves "a=b;c # d" whole as the value of Markers. "{20}" and the like come
    // back as written. Later is found although it stands in the second block, spelled [general].
    const Case texts[] = {
        {"General", "Name", "Wire One"},
        {"gEnErAl", "name", "Wire One"},
        {"General", "Quoted", "  padded  "},
        {"General", "Single", "x"},
        {"General", "HalfQuote", "\"abc"},
        {"General", "Inner", "a \"b\" c"},
        {"General", "Empty", ""},
        {"General", "Indented", "value"},
        {"General", "Escapes", "{20}x{0D}{0A}"},
        {"General", "Markers", "a=b;c # d"},
        {"General", "Later", "from the second block"},
        {"Other", "Name", "other"},
        {"Other", "GR\xC3\x96\xC3\x9F" "E", "big"},
        {"Other", "kelvin", "cold"},
        {"Other", "\xE2\x84\xAA" "ELVIN", "cold"},
        {"General", "Not a key line", "<default>"},
        {"General", "Missing", "<default>"},
        {"Missing", "Name", "<default>"},
    };
    for (const Case &c : texts) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.section, c.key).toStdString());
        // No key in the file holds "<default>", so a key that is missing can be told from Empty,
        // which exists and reads as an empty text.
        EXPECT_EQ(IniFile::readText(file, c.section, c.key, "<default>"), QString::fromUtf8(c.expected));
    }

    struct IntCase { const char *key; int expected; };
    // Reading stops at the first character that is not part of the number, so "12abc" gives 12 and
    // "x" gives 0, not the default. The default 99 is for a key that is missing or has no value. A
    // number out of range is held at the limit: 99999999999 exceeds 2147483647 and gives INT_MAX.
    const IntCase numbers[] = {
        {"Leading", 12}, {"Negative", -5}, {"Word", 0}, {"Plus", 7}, {"Spaced", 42}, {"InQuotes", 8},
        {"Blank", 99}, {"Missing", 99}, {"Huge", INT_MAX}, {"HugeNegative", INT_MIN},
    };
    for (const IntCase &c : numbers) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(IniFile::readInt(file, "numbers", c.key, 99), c.expected);
    }

    // A key with an empty value exists, though readInt would give the default for it.
    EXPECT_TRUE(IniFile::keyExists(file, "GENERAL", "empty"));
    // Without "=" a line is no key, even though it stays in the file and sectionLines lists such
    // lines.
    EXPECT_FALSE(IniFile::keyExists(file, "General", "Not a key line"));
    EXPECT_TRUE(IniFile::sectionExists(file, "other"));
    EXPECT_FALSE(IniFile::sectionExists(file, "Nowhere"));
}

// A file that is not there is no error for a reader: it acts as a file without sections.
TEST(IniFile, MissingFileReadsAsDefault)
{
    const QString file = scratchFile("absent.ini");
    EXPECT_EQ(IniFile::readText(file, "S", "K", "d"), "d");
    EXPECT_EQ(IniFile::readInt(file, "S", "K", 7), 7);
    EXPECT_FALSE(IniFile::sectionExists(file, "S"));
    EXPECT_TRUE(IniFile::sectionNames(file).isEmpty());
}

TEST(IniFile, EditsChangeOnlyTheirLines)
{
    // The lines hold what an edit could easily damage: spaces around "=", trailing spaces after
    // "kept", blank lines, comments, and a line without "=". "# closing comment" stands above
    // [TextData] but belongs to [General], the section still open at that point.
    const char *fixture =
        "; Source configuration%"
        "[General]%"
        "Version=4.0%"
        "Name = Old name%"
        "; keys this program does not know stay%"
        "Unknown=kept   %"
        "%"
        "# closing comment%"
        "[TextData]%"
        "Type=1%"
        "Not a key%"
        "%"
        "[Tail]%"
        "Last=1%";

    // A row is one edit of a fresh copy of the fixture and the full text expected afterwards.
    struct Case
    {
        const char *what;
        // Takes the path of the file to edit and passes on the success that IniFile reports.
        std::function<bool(const QString &)> edit;
        const char *expected;
    };
    // A new key goes right after its section's last key line, so Added lands before the blank line
    // and the closing comment, and Count before "Not a key". writeSection keeps the blank line
    // that parts it from [Tail], whereas deleteSection takes it along. The OrDelete calls compare
    // the value with the default: "4.0" equals "4.0" and removes the key, "A" differs from "a" and
    // is written.
    const Case cases[] = {
        {"replace a value, keeping the key's spelling and spacing",
         [](const QString &f) { return IniFile::writeText(f, "general", "NAME", "New name"); },
         "; Source configuration%[General]%Version=4.0%Name = New name%; keys this program does not know stay%"
         "Unknown=kept   %%# closing comment%[TextData]%Type=1%Not a key%%[Tail]%Last=1%"},
        {"new key after the section's last key line",
         [](const QString &f) { return IniFile::writeText(f, "General", "Added", "v"); },
         "; Source configuration%[General]%Version=4.0%Name = Old name%; keys this program does not know stay%"
         "Unknown=kept   %Added=v%%# closing comment%[TextData]%Type=1%Not a key%%[Tail]%Last=1%"},
        {"new key before a line without \"=\"",
         [](const QString &f) { return IniFile::writeInt(f, "TextData", "Count", -3); },
         "; Source configuration%[General]%Version=4.0%Name = Old name%; keys this program does not know stay%"
         "Unknown=kept   %%# closing comment%[TextData]%Type=1%Count=-3%Not a key%%[Tail]%Last=1%"},
        {"new section at the end",
         [](const QString &f) { return IniFile::writeText(f, "Fresh", "K", ""); },
         "; Source configuration%[General]%Version=4.0%Name = Old name%; keys this program does not know stay%"
         "Unknown=kept   %%# closing comment%[TextData]%Type=1%Not a key%%[Tail]%Last=1%[Fresh]%K=%"},
        {"delete a key",
         [](const QString &f) { return IniFile::deleteKey(f, "General", "unknown"); },
         "; Source configuration%[General]%Version=4.0%Name = Old name%; keys this program does not know stay%"
         "%# closing comment%[TextData]%Type=1%Not a key%%[Tail]%Last=1%"},
        {"delete a section with its lines",
         [](const QString &f) { return IniFile::deleteSection(f, "textdata"); },
         "; Source configuration%[General]%Version=4.0%Name = Old name%; keys this program does not know stay%"
         "Unknown=kept   %%# closing comment%[Tail]%Last=1%"},
        {"write or delete: the default deletes",
         [](const QString &f) { return IniFile::writeTextOrDelete(f, "General", "Version", "4.0", "4.0"); },
         "; Source configuration%[General]%Name = Old name%; keys this program does not know stay%"
         "Unknown=kept   %%# closing comment%[TextData]%Type=1%Not a key%%[Tail]%Last=1%"},
        {"write or delete: letter case counts",
         [](const QString &f) { return IniFile::writeTextOrDelete(f, "Tail", "Last", "A", "a"); },
         "; Source configuration%[General]%Version=4.0%Name = Old name%; keys this program does not know stay%"
         "Unknown=kept   %%# closing comment%[TextData]%Type=1%Not a key%%[Tail]%Last=A%"},
        {"write or delete a number",
         [](const QString &f) { return IniFile::writeIntOrDelete(f, "TextData", "Type", 0, 0); },
         "; Source configuration%[General]%Version=4.0%Name = Old name%; keys this program does not know stay%"
         "Unknown=kept   %%# closing comment%[TextData]%Not a key%%[Tail]%Last=1%"},
        {"replace a section whole, keeping the blank line before the next",
         [](const QString &f) { return IniFile::writeSection(f, "TextData", {"5=1:0:Sport", "5=2:2:Goal"}); },
         "; Source configuration%[General]%Version=4.0%Name = Old name%; keys this program does not know stay%"
         "Unknown=kept   %%# closing comment%[TextData]%5=1:0:Sport%5=2:2:Goal%%[Tail]%Last=1%"},
        {"replace a section, then add a key to it",
         [](const QString &f) {
             // The second write runs only if the first succeeded. It has to find the section just
             // replaced, under another spelling, and put "6=2" after "5=1" but before the blank
             // line that was kept.
             return IniFile::writeSection(f, "TextData", {"5=1"}) && IniFile::writeText(f, "textdata", "6", "2");
         },
         "; Source configuration%[General]%Version=4.0%Name = Old name%; keys this program does not know stay%"
         "Unknown=kept   %%# closing comment%[TextData]%5=1%6=2%%[Tail]%Last=1%"},
        {"replace a missing section appends it",
         [](const QString &f) { return IniFile::writeSection(f, "Fresh", {"a=1", "b"}); },
         "; Source configuration%[General]%Version=4.0%Name = Old name%; keys this program does not know stay%"
         "Unknown=kept   %%# closing comment%[TextData]%Type=1%Not a key%%[Tail]%Last=1%[Fresh]%a=1%b%"},
        {"deleting what is not there writes nothing",
         [](const QString &f) { return IniFile::deleteKey(f, "General", "Nothing") && IniFile::deleteSection(f, "None"); },
         "; Source configuration%[General]%Version=4.0%Name = Old name%; keys this program does not know stay%"
         "Unknown=kept   %%# closing comment%[TextData]%Type=1%Not a key%%[Tail]%Last=1%"},
    };

    // Lines that an edit adds must take the line end the file already uses, so each row runs once
    // with CR LF and once with LF.
    for (const QByteArray &end : {QByteArray("\r\n"), QByteArray("\n")}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (end == "\n" ? " (LF)" : " (CR LF)"));
            const QString file = scratchFile("edit.ini");
            // Written anew for each row, so that edits do not build on one another.
            ASSERT_TRUE(testsupport::writeFile(file, withEnds(fixture, end)));
            EXPECT_TRUE(c.edit(file));
            // Comparing all bytes also proves that the untouched lines kept their spacing and line
            // ends.
            EXPECT_EQ(testsupport::readFile(file), withEnds(c.expected, end));
        }
    }
}

// A section written anew that stands twice keeps its first block's place and loses the later blocks;
// its keys read back at once.
TEST(IniFile, ASectionWrittenAnewThatStandsTwice)
{
    const QString file = scratchFile("twice.ini");
    // The later block is spelled [a], so both blocks must be matched without regard to case. The
    // blank line before [B] has to outlive the rewrite.
    ASSERT_TRUE(testsupport::writeFile(file, withEnds("[A]%x=1%%[B]%y=1%[a]%z=1%", "\r\n")));
    ASSERT_TRUE(IniFile::writeSection(file, "A", {"n=1", "x=2"}));
    EXPECT_EQ(testsupport::readFile(file), withEnds("[A]%n=1%x=2%%[B]%y=1%", "\r\n"));
    // The new x gives 2, not the 1 of the old block, and z went with the block that was dropped.
    EXPECT_EQ(IniFile::readText(file, "a", "X"), "2");
    EXPECT_FALSE(IniFile::keyExists(file, "A", "z"));
}

TEST(IniFile, KeepsByteOrderMarkAndReadsAnsiLines)
{
    const QString file = scratchFile("bom.ini");
    // The file opens with the UTF-8 byte order mark EF BB BF. U holds its last letter as the UTF-8
    // pair C3 A9, A as the single byte E9, which is not valid UTF-8 there. Both must read as the
    // same word, so the encoding is settled line by line and not once for the file.
    ASSERT_TRUE(testsupport::writeFile(file, "\xEF\xBB\xBF[S]\r\nU=caf\xC3\xA9\r\nA=caf\xE9\r\n"));
    EXPECT_EQ(IniFile::readText(file, "S", "U"), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(IniFile::readText(file, "S", "A"), QString::fromUtf8("caf\xC3\xA9"));

    ASSERT_TRUE(IniFile::writeText(file, "S", "A", QString::fromUtf8("th\xC3\xA9")));
    // The line written changes to UTF-8; the mark and the line of U keep their bytes.
    EXPECT_EQ(testsupport::readFile(file), QByteArray("\xEF\xBB\xBF[S]\r\nU=caf\xC3\xA9\r\nA=th\xC3\xA9\r\n"));
    EXPECT_EQ(IniFile::readText(file, "S", "A"), QString::fromUtf8("th\xC3\xA9"));
}

TEST(IniFile, NewFileAndFileWithoutFinalLineEnd)
{
    const QString folder = testsupport::makeScratchFolder("ini-new");
    // None of the folders "made" and "on" is created here: the first write has to make them.
    const QString file = folder + "/made/on/write.ini";
    ASSERT_TRUE(IniFile::writeText(file, "S", "K", "v"));
    ASSERT_TRUE(IniFile::writeText(file, "S", "L", "w"));
    // A file that IniFile creates gets CR LF line ends.
    EXPECT_EQ(testsupport::readFile(file), QByteArray("[S]\r\nK=v\r\nL=w\r\n"));
    // QDir leaves hidden files out unless asked, and a lock or temporary file whose name starts
    // with a dot would go unseen without the Hidden flag.
    EXPECT_EQ(QDir(folder + "/made/on").entryList(QDir::Files | QDir::Hidden), QStringList({"write.ini"}))
        << "no lock or temporary file is left behind";

    const QString open = folder + "/open.ini";
    // The last line has no line end. A write that only appended would give "K=vL=w", so the open
    // line must be ended first, with the LF the file uses elsewhere.
    ASSERT_TRUE(testsupport::writeFile(open, "[S]\nK=v"));
    ASSERT_TRUE(IniFile::writeText(open, "S", "L", "w"));
    ASSERT_TRUE(IniFile::writeText(open, "T", "M", "x"));
    EXPECT_EQ(testsupport::readFile(open), QByteArray("[S]\nK=v\nL=w\n[T]\nM=x\n"));

    // Deleting from a file that is not there makes neither the file nor its folder.
    EXPECT_TRUE(IniFile::deleteKey(folder + "/no/such.ini", "S", "K"));
    // Checks the folder and not just the file, since a writer that prepares its folder before
    // looking for the key would leave one behind.
    EXPECT_FALSE(QFileInfo::exists(folder + "/no"));
}

TEST(IniFile, DeletingAKeyRemovesEveryCopy)
{
    const QString file = scratchFile("copies.ini");
    // If only the first A were removed, a=3 in the second block would come to light and the key
    // would seem to live on with another value.
    ASSERT_TRUE(testsupport::writeFile(file, "[S]\nA=1\nB=2\n[s]\na=3\n"));
    ASSERT_TRUE(IniFile::deleteKey(file, "S", "A"));
    EXPECT_FALSE(IniFile::keyExists(file, "S", "A"));
    // The header [s] stays although its block is now empty; deleting a key does not delete
    // sections.
    EXPECT_EQ(testsupport::readFile(file), QByteArray("[S]\nB=2\n[s]\n"));
}

// A write that could not be read back as the same section, key and value must return false and
// leave the file as it is.
TEST(IniFile, RefusesWhatItCannotStore)
{
    const QString folder = testsupport::makeScratchFolder("ini-refuse");
    const QString file = folder + "/keep.ini";
    const QByteArray original("[S]\r\nK=v\r\n");
    ASSERT_TRUE(testsupport::writeFile(file, original));
    // An ordinary file whose name one row uses as a folder, so that the path cannot be made.
    ASSERT_TRUE(testsupport::writeFile(folder + "/plain-file", "x"));

    struct Case { const char *what; std::function<bool()> write; };
    // Written as asked, these would read back as something else: the line break would put "[Evil]"
    // on a line of its own and open a section, "a=b" with value "v" would read as key "a" with
    // value "b=v", and ";K=v" would be a comment. A key of one space is empty once trimmed. The
    // last three rows fail on the path instead.
    const Case cases[] = {
        {"line break in a value", [&] { return IniFile::writeText(file, "S", "K", "a\r\n[Evil]"); }},
        {"\"=\" in a key", [&] { return IniFile::writeText(file, "S", "a=b", "v"); }},
        {"key that reads as a comment", [&] { return IniFile::writeText(file, "S", ";K", "v"); }},
        {"empty key", [&] { return IniFile::writeText(file, "S", " ", "v"); }},
        {"\"]\" in a section", [&] { return IniFile::writeText(file, "S]x", "K", "v"); }},
        {"section line that opens a section", [&] { return IniFile::writeSection(file, "S", {"[T]"}); }},
        {"the file is a folder", [&] { return IniFile::writeText(folder, "S", "K", "v"); }},
        {"the folder is a file", [&] { return IniFile::writeText(folder + "/plain-file/x.ini", "S", "K", "v"); }},
        {"no file name", [&] { return IniFile::writeText(QString(), "S", "K", "v"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.write());
        // The contents are checked after each row, so a write that reports failure but has already
        // changed the file is caught.
        EXPECT_EQ(testsupport::readFile(file), original);
    }
}

TEST(IniFile, ListsSectionsKeysAndLinesInFileOrder)
{
    const QString file = scratchFile("lists.ini");
    // Zeta stands in two blocks with Alpha between them, has b as a second copy of B, and holds a
    // comment and a line without "=".
    ASSERT_TRUE(testsupport::writeFile(file,
        "[Zeta]\nB=1\n; c=comment\na=2\nb=shadowed\nno equals\n"
        "[Alpha]\n[ZETA]\nC=3\n"
        "[CategoryCodes]\n12=3:2:News: Today\n\n# comment\n12=1:0:Sport\n"));
    // The second block, [ZETA], adds no entry: the first spelling and the first place count.
    EXPECT_EQ(IniFile::sectionNames(file), QStringList({"Zeta", "Alpha", "CategoryCodes"}));
    // b is left out as a copy of B, and C from the later block follows the keys of the first.
    EXPECT_EQ(IniFile::keyNames(file, "zeta"), QStringList({"B", "a", "C"}));
    EXPECT_TRUE(IniFile::keyNames(file, "Alpha").isEmpty());
    // Unlike keyNames, sectionLines keeps lines whose key repeats. Both lines of key 12 are needed
    // here, and reading by key would give the first alone. Comments and blank lines are left out.
    EXPECT_EQ(IniFile::sectionLines(file, "categorycodes"), QStringList({"12=3:2:News: Today", "12=1:0:Sport"}));
    // The line without "=" and the shadowed b are listed too, again across both blocks.
    EXPECT_EQ(IniFile::sectionLines(file, "Zeta"), QStringList({"B=1", "a=2", "b=shadowed", "no equals", "C=3"}));
}

TEST(IniFile, CacheSeesChangesMadeBehindIt)
{
    const QString file = scratchFile("cache.ini");
    ASSERT_TRUE(testsupport::writeFile(file, "[S]\nK=first\n"));
    // This read fills the cache; the reads below would repeat "first" if the cache did not notice
    // that the file had changed.
    EXPECT_EQ(IniFile::readText(file, "S", "K"), "first");

    // Another program rewrites the file in place.
    ASSERT_TRUE(testsupport::writeFile(file, "[S]\nK=second one\n"));
    EXPECT_EQ(IniFile::readText(file, "S", "K"), "second one");

    // ... or saves it by a rename, to the very same size.
    QSaveFile replaced(file);
    ASSERT_TRUE(replaced.open(QIODevice::WriteOnly));
    // The two spaces make the text as long as "second one", 10 characters, so the file's size
    // stays at 17 bytes and cannot give the change away. QSaveFile writes to a temporary file and
    // renames it over the old one on commit.
    replaced.write("[S]\nK=third  one\n");
    ASSERT_TRUE(replaced.commit());
    EXPECT_EQ(IniFile::readText(file, "S", "K"), "third  one");

    // Through a relative path the same file is the same cache entry.
    ASSERT_TRUE(IniFile::writeText(QDir::current().relativeFilePath(file), "S", "K", "fourth"));
    EXPECT_EQ(IniFile::readText(file, "S", "K"), "fourth");
}

// A U+FEFF at the start of a name or value is a character like any other: it survives a write and a
// read, the key is found again, and a second write changes that key instead of adding a copy.
TEST(IniFile, KeepsALeadingZeroWidthNoBreakSpace)
{
    // In UTF-8 this character is EF BB BF, the same bytes as a byte order mark, so code that
    // strips marks or trims text could easily lose it.
    const QString mark(QChar(0xFEFF));
    struct Case { const char *name; QString section; QString key; QString value; };
    const Case cases[] = {
        {"value", "General", "Key", mark + "value"},
        {"key", "General", mark + "Key", "value"},
        {"section at the start of a new file", mark + "General", "Key", "value"},
        {"all three", mark + "General", mark + "Key", mark},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = scratchFile("mark.ini");
        // Removes what the row before left, so that the first write creates the file.
        QFile::remove(file);
        ASSERT_TRUE(IniFile::writeText(file, c.section, c.key, c.value));
        // Finds the key only if the mark came through the first write; otherwise a second key or
        // section would be added, which the name lists below would show.
        ASSERT_TRUE(IniFile::writeText(file, c.section, c.key, c.value + "2"));
        // Makes the checks below read from the disk and not from what the writes left in the
        // cache.
        IniFile::clearCache();
        EXPECT_EQ(IniFile::readText(file, c.section, c.key), c.value + "2");
        EXPECT_EQ(IniFile::keyNames(file, c.section), QStringList{c.key});
        EXPECT_EQ(IniFile::sectionNames(file), QStringList{c.section});
        // The name without its mark must not match the key that has one. For rows whose key has no
        // mark, remove changes nothing and the key does exist, so the second condition lets them
        // pass.
        EXPECT_FALSE(IniFile::keyExists(file, c.section, QString(c.key).remove(mark)) && c.key.startsWith(mark));
    }
}

// A batch saves many writes as one change of the file: nothing reaches the disk before commit, reads see
// the gathered writes, the result is what the same writes one by one give, and a write that another
// thread (standing in for another program) made meanwhile is kept.
TEST(IniFile, ABatchWritesTheFileOnceWithEveryChange)
{
    // Both files start from the same bytes, one edited write by write and the other through a
    // batch, so their results can be compared.
    const QByteArray original = withEnds("; kept comment%[General]%Version=4.0%Old=1%%[Codes]%1=a%; tail%", "\r\n");
    const QString batched = scratchFile("batched.ini");
    const QString single = QFileInfo(batched).absolutePath() + "/single.ini";
    ASSERT_TRUE(testsupport::writeFile(batched, original));
    ASSERT_TRUE(testsupport::writeFile(single, original));
    // The order matters: writeSection replaces all of [Codes], so key 3 has to be added after it.
    // The last entry deletes a key that is not there and must still succeed.
    const std::function<bool(const QString &)> writes[] = {
        [](const QString &f) { return IniFile::writeText(f, "General", "Name", "Wire"); },
        [](const QString &f) { return IniFile::writeInt(f, "general", "VERSION", 5); },
        [](const QString &f) { return IniFile::deleteKey(f, "General", "Old"); },
        [](const QString &f) { return IniFile::writeSection(f, "Codes", {"1=b", "2=c"}); },
        [](const QString &f) { return IniFile::writeText(f, "Codes", "3", "d"); },
        [](const QString &f) { return IniFile::writeTextOrDelete(f, "General", "Gone", "", ""); },
    };
    for (const auto &write : writes)
        ASSERT_TRUE(write(single));

    {
        // From here until the scope ends, writes that this thread makes to the file are gathered;
        // the calls themselves look the same as without a batch.
        IniFile::Batch batch(batched);
        for (const auto &write : writes)
            ASSERT_TRUE(write(batched));
        // A bad key is refused at once, as without a batch, and does not spoil the commit of the
        // other writes.
        EXPECT_FALSE(IniFile::writeText(batched, "General", "bad=name", "x"));
        // The raw bytes show that nothing is on the disk yet, while the reads below already see
        // the gathered writes.
        EXPECT_EQ(testsupport::readFile(batched), original);
        EXPECT_EQ(IniFile::readText(batched, "General", "Name"), "Wire");
        EXPECT_FALSE(IniFile::keyExists(batched, "General", "Old"));
        EXPECT_EQ(IniFile::sectionLines(batched, "Codes"), QStringList({"1=b", "2=c", "3=d"}));
        // The batch does not hold the write of another thread: that one goes to the file on its
        // own.
        std::thread other([&] { EXPECT_TRUE(IniFile::writeText(batched, "Other", "Program", "1")); });
        // Joined before the commit, so the other write is surely in the file by then. A commit
        // that simply saved the text read earlier would wipe it out.
        other.join();
        ASSERT_TRUE(batch.commit());
    }
    QByteArray expected = testsupport::readFile(single);
    // The gathered writes touch only sections that exist already, so [Other] stands last whichever
    // change is applied first.
    expected += "[Other]\r\nProgram=1\r\n";
    EXPECT_EQ(testsupport::readFile(batched), expected);

    // A batch that is never committed writes nothing.
    {
        // Leaving the scope without commit drops the gathered writes.
        IniFile::Batch batch(batched);
        ASSERT_TRUE(IniFile::writeText(batched, "General", "Name", "Lost"));
    }
    // Without this the read could be answered from memory and would not show what the file holds.
    IniFile::clearCache();
    EXPECT_EQ(IniFile::readText(batched, "General", "Name"), "Wire");
}
