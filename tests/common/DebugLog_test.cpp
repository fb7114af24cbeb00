/*
 * Exercises the debug log writer and the error reports through the files they leave on disk. A
 * test points the debug path at a scratch folder, writes lines, reads the day's file back and
 * matches the lines against one pattern. Path, level, indentation and module name are set through
 * global calls and outlast a single write, so the order of calls matters within a test. Prompts go
 * to a scripted prompter, whose record shows what a user would have seen.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <filesystem>

#include "TestHome.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/iCommonWindows.h"
#include "ScriptedPrompter.h"
#include "platform/registry/Registry.h"

namespace {

// Accepts a folder with or without its final separator, so "logs" and "logs/" name the same file.
// Module name and date are read afresh on each call, so the result follows SetDebugModuleName and
// fits only lines written on the same day.
QString logFileIn(const QString &folder)
{
    QString path = folder;
    if (!path.endsWith('/'))
        path += '/';
    return path + DebugModuleName() + "." + QDate::currentDate().toString("yyyyMMdd") + ".log";
}

// Splitting "a\r\nb\r\n" gives "a", "b" and an empty piece after the last terminator. That piece
// is dropped, so the size of the list is the number of written lines. An empty text gives an empty
// list.
QStringList logLines(const QString &folder)
{
    const QString text = QString::fromUtf8(testsupport::readFile(logFileIn(folder)));
    QStringList lines = text.split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// time, hundredths, optional memory figures, object counts, indentation and the text.
const QRegularExpression kLine(R"(^(\d\d):(\d\d):(\d\d)\.(\d\d)(?: ([ \d]{10}) ([ \d]{10}))? G:    0 U:    0( +)(\S.*)$)");

} // namespace

TEST(DebugLog, LineLayoutWithAndWithoutMemoryFigures)
{
    const QString folder = testsupport::makeScratchFolder("layout");
    GeneralFunctions::SetDebugPath(folder + "/");
    GeneralFunctions::SetDebugLevel(dbmNormal);
    WriteDebugLog("Start cNewsDB:SaveStory", dbmNormal);
    GeneralFunctions::SetDebugLevel(dbmMax);
    WriteDebugLog("Finish cNewsDB:SaveStory", dbmMax);

    const QByteArray bytes = testsupport::readFile(logFileIn(folder));
    // Checked on the raw bytes because logLines takes the terminators away.
    EXPECT_TRUE(bytes.endsWith("SaveStory\r\n"));
    const QStringList lines = logLines(folder);
    ASSERT_EQ(lines.size(), 2);

    // Groups 1 to 4 are the time, 5 and 6 the optional memory figures, 7 the run of spaces and 8
    // the text from its first non-space character.
    const QRegularExpressionMatch normal = kLine.match(lines[0]);
    ASSERT_TRUE(normal.hasMatch()) << lines[0].toStdString();
    // An optional group that took no part in the match is captured as an empty string, which is
    // how a line without figures is told apart.
    EXPECT_TRUE(normal.captured(5).isEmpty());
    EXPECT_EQ(normal.captured(7), " ");
    EXPECT_EQ(normal.captured(8), "Start cNewsDB:SaveStory");

    const QRegularExpressionMatch detail = kLine.match(lines[1]);
    ASSERT_TRUE(detail.hasMatch()) << lines[1].toStdString();
    EXPECT_GT(detail.captured(5).trimmed().toLongLong(), 0);   // resident size
    EXPECT_GT(detail.captured(6).trimmed().toLongLong(), 0);   // private data
}

// The steps form one sequence, not independent cases: the indentation left by one step decides the
// spaces of the next. Inserting or moving a row changes what the rows after it must expect.
TEST(DebugLog, LevelAndIndentRules)
{
    const QString folder = testsupport::makeScratchFolder("levels");
    GeneralFunctions::SetDebugPath(folder + "/");

    struct Step
    {
        const char *text;
        // The debug level in force for this step, as opposed to the level the line itself carries.
        int current;
        int level;
        int indent;
        int spaces;   // before the text; 0 when the line is filtered out
        // True only for the row written at current level 10; the rows at 5 and at -1 expect no
        // memory figures.
        bool figures;
    };
    // One space separates the counts from the text, and each level adds four. "Start A" is written
    // at 1 and indents afterwards, so the next written line has 1 + 4 = 5. "Finish A" outdents
    // before it is written and is back at 1. The reset likewise acts before its own line, and the
    // indent passed with "off" is ignored, so "after off" stands at 1.
    const Step steps[] = {
        {"Start A", 5, 5, qnIndent, 1, false},
        {"filtered start", 5, 10, qnIndent, 0, false},   // filtered: the indentation stays
        {"default level counts as 5", 5, -1, qnNone, 5, false},
        {"Finish A", 5, 5, qnOutdent, 1, false},
        {"outdent at 0 stays at 0", 5, 5, qnOutdent, 1, false},
        {"every line at -1", -1, 10, qnIndent, 1, false},
        {"no figures at -1", -1, 99, qnNone, 5, false},
        {"reset", 10, 10, qnResetIndent, 1, true},
        {"off", 0, 0, qnIndent, 0, false},
        {"after off", 5, 5, qnNone, 1, false},
    };
    QStringList expected;
    for (const Step &step : steps) {
        GeneralFunctions::SetDebugLevel(step.current);
        WriteDebugLog(step.text, step.level, step.indent);
        // A filtered step adds nothing here, so the comparison of sizes below also proves that no
        // filtered line reached the file.
        if (step.spaces > 0)
            expected << step.text;
    }

    const QStringList lines = logLines(folder);
    // Must stop the test on a mismatch, because the loop below indexes lines by row without a
    // check of its own.
    ASSERT_EQ(lines.size(), expected.size());
    int row = 0;
    for (const Step &step : steps) {
        // Skips without advancing row, which keeps the written steps and the lines of the file in
        // step.
        if (step.spaces == 0)
            continue;
        SCOPED_TRACE(step.text);
        const QRegularExpressionMatch match = kLine.match(lines[row++]);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(8), step.text);
        EXPECT_EQ(match.captured(7).size(), step.spaces);
        EXPECT_EQ(!match.captured(5).isEmpty(), step.figures);
    }
}

// The file stays open from one line to the next; a file removed meanwhile (or its folder with it) is made
// again for the next line, and a new folder gets a file of its own.
TEST(DebugLog, LinesAfterTheFileWasRemovedOrTheFolderChangedReachAFile)
{
    const QString folder = testsupport::makeScratchFolder("removed");
    // The test does not make the logs folder itself; the first write has to.
    GeneralFunctions::SetDebugPath(folder + "/logs/");
    GeneralFunctions::SetDebugLevel(dbmNormal);
    WriteDebugLog("before");
    ASSERT_EQ(logLines(folder + "/logs").size(), 1);
    ASSERT_TRUE(QFile::remove(logFileIn(folder + "/logs")));
    WriteDebugLog("after the file");
    EXPECT_EQ(logLines(folder + "/logs").value(0).section(' ', -3), "after the file");
    ASSERT_TRUE(QDir(folder + "/logs").removeRecursively());
    WriteDebugLog("after the folder");
    EXPECT_EQ(logLines(folder + "/logs").value(0).section(' ', -3), "after the folder");

    GeneralFunctions::SetDebugPath(folder + "/other/");
    WriteDebugLog("elsewhere");
    EXPECT_EQ(logLines(folder + "/other").size(), 1);
    // Still the one line "after the folder": the line written after the change of path did not
    // also go to the old folder.
    EXPECT_EQ(logLines(folder + "/logs").size(), 1);
}

// Each case runs in its own process, so the once-only registry look-up starts afresh in each.
struct FolderCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char *name;
    const char *componentPath;   // relative to the scratch folder; nullptr for none
    // Stored as the machine-wide DebugPath value; nullptr leaves the value unwritten.
    const char *registryPath;
    const char *expectedFolder;  // relative to the scratch folder; nullptr for $QUENSOR_HOME/DebugFiles
};

// Holds no state; it only ties the parameter type to the suite.
class DebugLogFolder : public ::testing::TestWithParam<FolderCase>
{
};

// The component's path wins over the registry value, and the home folder serves when neither is
// set. The "ComponentPath" case sets both and expects "component".
TEST_P(DebugLogFolder, LogFileLiesInTheResolvedFolder)
{
    const FolderCase &c = GetParam();
    const QString scratch = testsupport::makeScratchFolder("folders");
    if (c.componentPath)
        GeneralFunctions::SetDebugPath(scratch + "/" + c.componentPath);
    // Has to be written before the first log line, since that line triggers the single look-up.
    if (c.registryPath)
        platform::Registry::writeText(platform::Hive::Machine, "SOFTWARE\\Quensor", "DebugPath",
                                      scratch + "/" + c.registryPath);
    GeneralFunctions::SetDebugLevel(dbmNormal);
    WriteDebugLog("first line");

    const QString folder = c.expectedFolder ? scratch + "/" + c.expectedFolder
                                            : testsupport::homeDir() + "/DebugFiles";
    EXPECT_EQ(logLines(folder).size(), 1);
    if (c.registryPath && !c.componentPath) {
        // Kept as the component's path with its separator; the registry is not read again.
        EXPECT_EQ(GeneralFunctions::DebugPath(), folder + "/");
        platform::Registry::writeText(platform::Hive::Machine, "SOFTWARE\\Quensor", "DebugPath", scratch + "/moved");
        WriteDebugLog("second line");
        EXPECT_EQ(logLines(folder).size(), 2);
    }
}

// The cases with and without a final separator expect the same kind of folder: "bare" must give a
// file inside bare, not a file beside it whose name begins with "bare".
INSTANTIATE_TEST_SUITE_P(
    Cases, DebugLogFolder,
    ::testing::Values(FolderCase{"ComponentPath", "component/", "registry/", "component"},
                      FolderCase{"ComponentPathWithoutSeparator", "bare", nullptr, "bare"},
                      FolderCase{"RegistryPathWithSeparator", nullptr, "registry/", "registry"},
                      FolderCase{"RegistryPathWithoutSeparator", nullptr, "registry", "registry"},
                      FolderCase{"Fallback", nullptr, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<FolderCase> &info) { return std::string(info.param.name); });

TEST(DebugLog, FolderThatCannotBeMadeIsReportedOncePerProcess)
{
    const QString scratch = testsupport::makeScratchFolder("blocked");
    // An ordinary file stands where a parent folder is needed, so making file/logs fails whatever
    // the permissions are.
    ASSERT_TRUE(testsupport::writeFile(scratch + "/file", "not a folder"));
    GeneralFunctions::SetDebugPath(scratch + "/file/logs/");
    testsupport::prompts().clear();

    // Three writes against one expected prompt show the once-only rule. Each also asks for an
    // indent: if lost lines counted, the next written line would have 1 + 3 * 4 = 13 spaces
    // instead of 1.
    for (int i = 0; i < 3; ++i)
        WriteDebugLog("lost line", dbmNormal, qnIndent);

    const auto shown = testsupport::prompts().shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, "The Debug Files folder could not be created in '" + scratch + "/file/logs/'!");
    EXPECT_EQ(shown[0].icon, platform::PromptIcon::Exclamation);

    // The lost lines left no indentation behind.
    const QString folder = testsupport::makeScratchFolder("unblocked");
    GeneralFunctions::SetDebugPath(folder + "/");
    WriteDebugLog("written");
    const QRegularExpressionMatch match = kLine.match(logLines(folder).value(0));
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(7), " ");
}

// Rows with number -1 hand their description straight to ShowErrorMessage; the others go through
// ReportError, which has to find a description for the number itself.
TEST(DebugLog, ErrorReports)
{
    const QString folder = testsupport::makeScratchFolder("errors");
    GeneralFunctions::SetDebugPath(folder + "/");
    GeneralFunctions::SetApplication("ZephraWireDesk");
    const QString detail = " and the error's description was reported as : \n\n\"";

    struct Case
    {
        const char *name;
        const char *action;
        int number;            // -1: ShowErrorMessage with description
        const char *description;
        // The number recorded as the most recent error before the call; ReportError uses the
        // recorded description only if it is the number being reported.
        int lastNumber;
        bool silent;
        QString expected;
        bool windows = true;   // the program set its windows (SetCommonWindows)
    };
    // Number 2627 with 2627 recorded yields the description followed by "(2627)"; with 1205
    // recorded the description belongs to another error and is left out. errFileNotFound with 0
    // recorded falls back on the standard text, and number 0 gets no detail at all.
    const Case cases[] = {
        {"silent, no description", "saving the Bulletin", -1, "", 0, true, "There was a problem saving the Bulletin"},
        {"shown, trimmed", "  saving the Bulletin ", -1, " Disk full  ", 0, false,
         "There was a problem saving the Bulletin" + detail + "Disk full\""},
        {"number 0", "renaming the old corrupted database", 0, "", 0, false,
         "There was a problem renaming the old corrupted database"},
        {"standard text", "saving the stories body text", errFileNotFound, "", 0, true,
         "There was a problem saving the stories body text" + detail + "File not found\""},
        {"most recent error", "saving the Story", 2627, "Violation of PRIMARY KEY", 2627, false,
         "There was a problem saving the Story" + detail + "Violation of PRIMARY KEY (2627)\""},
        {"other recent error", "saving the Story", 2627, "Timeout expired", 1205, true,
         "There was a problem saving the Story"},
        {"no windows: only logged", "saving the Bulletin", -1, "Disk full", 0, false,
         "There was a problem saving the Bulletin" + detail + "Disk full\"", false},
        {"no windows, a number: only logged", "saving the stories body text", errFileNotFound, "", 0, false,
         "There was a problem saving the stories body text" + detail + "File not found\"", false},
    };
    // The test main sets windows that show through the prompt service, as a program's window layer does;
    // the cases without come last.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.windows)
            SetCommonWindows(nullptr);
        testsupport::prompts().clear();
        SetLastError(c.lastNumber, c.description);
        const QString message = c.number == -1 ? ShowErrorMessage(c.action, c.description, c.silent)
                                               : ReportError(c.action, c.number, c.silent);
        EXPECT_EQ(message, c.expected);
        // Compares only what follows the last line break of the message, for instance "File not
        // found" with its closing quote, so the check does not depend on how the log lays out the
        // breaks before it.
        EXPECT_TRUE(logLines(folder).last().endsWith(message.split('\n').last()));
        const auto shown = testsupport::prompts().shown();
        // A silent report and a report without windows still return and log the full message; only
        // the prompt is left out.
        if (c.silent || !c.windows) {
            EXPECT_TRUE(shown.isEmpty());
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].text, c.expected);
            EXPECT_EQ(shown[0].icon, platform::PromptIcon::Exclamation);
            EXPECT_EQ(shown[0].buttons, platform::PromptButtons::Ok);
            EXPECT_EQ(shown[0].title, "ZephraWireDesk");
        }
    }
}

// The array keeps its size: a shorter text is padded with zero bytes and a longer one is cut.
TEST(DebugLog, CopyStringToByteArrayFillsWithoutGrowing)
{
    struct Case
    {
        const char *text;
        QByteArray expected;
    };
    const Case cases[] = {
        {"abcd", QByteArray("abcd", 4)},
        {"ab", QByteArray("ab\0\0", 4)},
        {"abcdef", QByteArray("abcd", 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts full of 'x', so a byte the copy failed to overwrite would show in the comparison.
        QByteArray bytes(4, 'x');
        CopyStringToByteArray(bytes, c.text);
        EXPECT_EQ(bytes, c.expected);
    }
    // One byte is enough to tell the encodings apart: in UTF-8 the euro sign takes three bytes and
    // the first is 0xE2, not 0x80.
    QByteArray ansi(1, 'x');
    CopyStringToByteArray(ansi, QString(QChar(0x20AC)));   // the euro sign is 0x80 in ANSI
    EXPECT_EQ(ansi, QByteArray("\x80", 1));
}

TEST(DebugLog, ModuleNameDefaultsToTheProgramAndCanBeSet)
{
    // The test program's own name, whatever the build calls it.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    ASSERT_FALSE(program.empty());
    // The default has to be checked before SetDebugModuleName replaces it. stem() drops the folder
    // and the last extension.
    EXPECT_EQ(DebugModuleName(), QString::fromStdString(program.stem().string()));
    SetDebugModuleName("CVStoryEngine45");
    const QString folder = testsupport::makeScratchFolder("module");
    GeneralFunctions::SetDebugPath(folder + "/");
    WriteDebugLog("line");
    // Spelled out instead of using logFileIn, which asks DebugModuleName and would therefore agree
    // with whatever name that returns.
    EXPECT_TRUE(QFile::exists(folder + "/CVStoryEngine45." + QDate::currentDate().toString("yyyyMMdd") + ".log"));
}
