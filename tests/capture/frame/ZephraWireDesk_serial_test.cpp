// The real capture program under Xvfb: a first start on a fresh home brings its window up on the
// embedded database, and SIGTERM shuts it down in order with exit code 0.
#include <gtest/gtest.h>

#include "../sources/WireTestPeers.h"
#include "TestHome.h"

#include "capture/sources/wire/RawLineJournal.h"
#include "platform/sql/DbConnection.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocumentFragment>
#include <QThread>

#include <csignal>
#include <functional>

namespace {

// The windows whose name holds the text, on the test's display; bounded in time.
QString g_authority;

QProcessEnvironment displayEnvironment(const QString &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("XAUTHORITY", g_authority);
    return environment;
}

// A program under a fresh X server on a loaded machine may take well over half a minute to show its first window.
constexpr int kWindowDeadlineMs = 120000;

QString findWindow(const QString &display, const QString &name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QProcess search;
        search.setProcessEnvironment(displayEnvironment(display));
        search.start("xdotool", {"search", "--name", name});
        search.waitForFinished(5000);
        const QString found = QString::fromUtf8(search.readAllStandardOutput()).trimmed();
        if (!found.isEmpty())
            return found.split('\n').first();
        QThread::msleep(250);
    }
    return {};
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The real program under Xvfb on the test's home; the shell that starts it records its process and display.
struct ProgramUnderXvfb
{
    QProcess xvfb;
    qint64 pid = 0;
    QString display;

    // name tells the files it records in of one start from another's; switches go on its command line.
    bool start(const QString &home, const QString &name,
               const QString &switches = QStringLiteral("/DEBUG=NORMAL /SILENT"))
    {
        const QString program = QCoreApplication::applicationDirPath() + "/ZephraWireDesk";
        const QString pidFile = home + "/" + name + ".pid";
        const QString displayFile = home + "/" + name + ".display";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUENSOR_HOME", home);
        environment.remove("QT_QPA_PLATFORM");
        xvfb.setProcessEnvironment(environment);
        xvfb.start("xvfb-run", {"-a", "-s", "-screen 0 1280x1024x24", "sh", "-c",
                                "echo $DISPLAY > '" + displayFile + "'; echo $XAUTHORITY > '" + displayFile + ".auth'; echo $$ > '"
                                    + pidFile + "'; exec '" + program + "' " + switches});
        if (!xvfb.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (readText(pidFile).isEmpty() && clock.elapsed() < 20000)
            QThread::msleep(100);
        pid = readText(pidFile).trimmed().toLongLong();
        display = readText(displayFile).trimmed();
        g_authority = readText(displayFile + ".auth").trimmed();
        return pid > 0;
    }
    // A case that fails half-way leaves no program behind: xvfb-run ends its X server once the program ends.
    ~ProgramUnderXvfb()
    {
        if (pid > 0 && xvfb.state() != QProcess::NotRunning)
            end(SIGKILL);
    }
    bool end(int signalNumber)
    {
        ::kill(pid_t(pid), signalNumber);
        return xvfb.waitForFinished(60000);
    }
};

} // namespace

TEST(ZephraWireDeskProgram, FirstStartShowsTheWindowAndSigtermShutsDownInOrder)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xvfb-run and xdotool are needed";
    ASSERT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/ZephraWireDesk"));
    const QString home = testsupport::makeScratchFolder("programhome");
    ProgramUnderXvfb program;
    ASSERT_TRUE(program.start(home, "program", "/DEBUG=NORMAL"));
    const QString display = program.display;

    // A new database asks once for the station's name; the suggested name is taken.
    const QString question = findWindow(display, "Open Station Database", kWindowDeadlineMs);
    ASSERT_FALSE(question.isEmpty());
    QProcess key;
    key.setProcessEnvironment(displayEnvironment(display));
    key.start("xdotool", {"key", "--window", question, "Return"});
    key.waitForFinished(5000);

    EXPECT_FALSE(findWindow(display, "Zephra News Capture QX by Corvane", kWindowDeadlineMs).isEmpty());
    ASSERT_TRUE(program.end(SIGTERM));
    EXPECT_EQ(program.xvfb.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.xvfb.exitCode(), 0);

    const QStringList logs = QDir(home + "/News/Logs").entryList({"*.log"}, QDir::Files);
    ASSERT_FALSE(logs.isEmpty());
    const QString log = readText(home + "/News/Logs/" + logs.first());
    EXPECT_TRUE(log.contains("Zephra News Capture v4.5.0 Loaded OK"));
    EXPECT_TRUE(log.contains("Zephra News Capture v4.5.0 Closed"));
    const QString debugLog = readText(home + "/DebugFiles/ZephraWireDesk." + QDate::currentDate().toString("yyyyMMdd") + ".log");
    EXPECT_TRUE(debugLog.contains("Close requested by the system"));
    EXPECT_TRUE(debugLog.contains("Shutdown finished"));
}

// A close request from the system while the first start's station-name question waits ends the question
// as Cancel and the program in order, by either close signal.
TEST(ZephraWireDeskProgram, ACloseSignalWhileTheStationQuestionWaitsEndsTheProgramInOrder)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xvfb-run and xdotool are needed";
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        const QString home = testsupport::makeScratchFolder("questionhome" + QString::number(signalNumber));
        ProgramUnderXvfb program;
        ASSERT_TRUE(program.start(home, "program", "/DEBUG=NORMAL"));

        ASSERT_FALSE(findWindow(program.display, "Open Station Database", kWindowDeadlineMs).isEmpty());
        ASSERT_TRUE(program.end(signalNumber));
        EXPECT_EQ(program.xvfb.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.xvfb.exitCode(), 0);
        const QString debugLog = readText(home + "/DebugFiles/ZephraWireDesk." + QDate::currentDate().toString("yyyyMMdd") + ".log");
        EXPECT_TRUE(debugLog.contains("Close requested by the system"));
        EXPECT_TRUE(debugLog.contains("Shutdown finished"));
    }
}

namespace {

// Until the condition holds, bounded in time; the program under test runs in a process of its own.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

QString wireBody(const QString &database, int number)
{
    platform::DbConnection connection;
    if (!connection.open(database))
        return {};
    auto rows = connection.query("SELECT [Body] FROM [Stories] WHERE [Title] = 'WIRE STORY " + QString::number(number) + "'");
    return rows && !rows->eof() ? QTextDocumentFragment::fromHtml(rows->value(0).toString()).toPlainText() : QString();
}

// What the journal holds past its consumed mark, read back as the program reads it, from a copy: the
// program goes on writing the file itself, and a copy taken mid-write loses only its torn last record.
QByteArray journalRest(const QString &journal)
{
    const QString copy = testsupport::makeScratchFolder("journalcopy") + "/Settings-Journal";
    RawLineJournal kept;
    if (!QFile::copy(journal, copy) || !kept.Open(copy))
        return {};
    QByteArray rest;
    for (QByteArray bytes = kept.Read(1 << 20); !bytes.isEmpty(); bytes = kept.Read(1 << 20))
        rest += bytes;
    return rest;
}

} // namespace

// The program killed while a wire story arrives: the part read so far was kept in the raw line journal as
// it came, and goes on with the rest of the story after the restart, filed once and whole.
TEST(ZephraWireDeskProgram, AStoryArrivingWhenTheProgramIsKilledIsFiledWholeAfterTheRestart)
{
    using namespace capturetest;
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xvfb-run and xdotool are needed";
    const QString home = testsupport::homeDir();
    TerminalPair pair {"killwire"};
    ASSERT_TRUE(pair.make());
    writeSourceSlot(1, wireStories, pair.nearEnd);
    moveBouncePort();
    shortenStartup();
    const QString database = embeddedNewsDatabase();

    ProgramUnderXvfb first;
    ASSERT_TRUE(first.start(home, "first"));
    const QString question = findWindow(first.display, "Open Station Database", kWindowDeadlineMs);
    ASSERT_FALSE(question.isEmpty());
    QProcess key;
    key.setProcessEnvironment(displayEnvironment(first.display));
    key.start("xdotool", {"key", "--window", question, "Return"});
    key.waitForFinished(5000);
    ASSERT_TRUE(pair.write(wireStory(1)));
    ASSERT_TRUE(waitUntil([&] { return filedWireStories(database).contains(1); }, 30000));

    ASSERT_TRUE(pair.write("ZCZC WIRE STORY 2\r\nThe river rose overnight "));
    cSettings settings;
    settings.ReadSettings(kProfile);
    const QString journal = QFileInfo(settings.SourceIniFile(1)).path() + "/Settings-Journal";
    // Killed only once the first part is in the journal (story 1 put the same words there): a kill before
    // finds it still in the line, or read from the port and not written yet, where the kill takes it.
    ASSERT_TRUE(waitUntil([&] { return journalRest(journal).contains("ZCZC WIRE STORY 2\r\nThe river rose overnight "); }, 30000));
    ASSERT_TRUE(first.end(SIGKILL));

    ProgramUnderXvfb second;
    ASSERT_TRUE(second.start(home, "second"));
    ASSERT_FALSE(findWindow(second.display, "Zephra News Capture QX by Corvane", kWindowDeadlineMs).isEmpty());
    const QString log = testsupport::homeDir() + "/DebugFiles/ZephraWireDesk." + QDate::currentDate().toString("yyyyMMdd") + ".log";
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("S01-The raw line journal holds"); }, 30000))
        << "the part in the journal was not taken up";
    ASSERT_TRUE(pair.write("and the bridge stayed shut until noon.\r\nNNNN\r\n"));
    ASSERT_TRUE(waitUntil([&] { return filedWireStories(database).contains(2); }, 30000));
    ASSERT_TRUE(second.end(SIGTERM));
    EXPECT_EQ(second.xvfb.exitCode(), 0);
    EXPECT_EQ(filedWireStories(database), (QList<int>{1, 2}));
    EXPECT_EQ(wireBody(database, 2), "The river rose overnight and the bridge stayed shut until noon.");
}
