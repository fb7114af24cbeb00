// The real capture program under Xvfb: a first start on a fresh home brings its window up on the
// embedded database, and SIGTERM shuts it down in order with exit code 0.
#include <gtest/gtest.h>

#include "TestHome.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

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

} // namespace

TEST(ZephraWireDeskProgram, FirstStartShowsTheWindowAndSigtermShutsDownInOrder)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xvfb-run and xdotool are needed";
    const QString program = QCoreApplication::applicationDirPath() + "/ZephraWireDesk";
    ASSERT_TRUE(QFile::exists(program));
    const QString home = testsupport::makeScratchFolder("programhome");
    const QString pidFile = home + "/program.pid";
    const QString displayFile = home + "/display";

    QProcess xvfb;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUENSOR_HOME", home);
    environment.remove("QT_QPA_PLATFORM");
    xvfb.setProcessEnvironment(environment);
    // The shell records the program's process and display, then becomes the program.
    xvfb.start("xvfb-run", {"-a", "-s", "-screen 0 1280x1024x24", "sh", "-c",
                            "echo $DISPLAY > '" + displayFile + "'; echo $XAUTHORITY > '" + displayFile + ".auth'; echo $$ > '" + pidFile + "'; exec '" + program
                                + "' /DEBUG=NORMAL"});
    ASSERT_TRUE(xvfb.waitForStarted(10000));

    QElapsedTimer clock;
    clock.start();
    while (readText(pidFile).isEmpty() && clock.elapsed() < 20000)
        QThread::msleep(100);
    const qint64 pid = readText(pidFile).trimmed().toLongLong();
    const QString display = readText(displayFile).trimmed();
    g_authority = readText(displayFile + ".auth").trimmed();
    ASSERT_GT(pid, 0);

    // A new database asks once for the station's name; the suggested name is taken.
    const QString question = findWindow(display, "Open Station Database", 30000);
    ASSERT_FALSE(question.isEmpty());
    QProcess key;
    key.setProcessEnvironment(displayEnvironment(display));
    key.start("xdotool", {"key", "--window", question, "Return"});
    key.waitForFinished(5000);

    EXPECT_FALSE(findWindow(display, "Zephra News Capture QX by Corvane", 30000).isEmpty());
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(xvfb.waitForFinished(30000));
    EXPECT_EQ(xvfb.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(xvfb.exitCode(), 0);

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
    const QString program = QCoreApplication::applicationDirPath() + "/ZephraWireDesk";
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        const QString home = testsupport::makeScratchFolder("questionhome" + QString::number(signalNumber));
        const QString pidFile = home + "/program.pid";
        const QString displayFile = home + "/display";
        QProcess xvfb;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUENSOR_HOME", home);
        environment.remove("QT_QPA_PLATFORM");
        xvfb.setProcessEnvironment(environment);
        xvfb.start("xvfb-run", {"-a", "-s", "-screen 0 1280x1024x24", "sh", "-c",
                                "echo $DISPLAY > '" + displayFile + "'; echo $XAUTHORITY > '" + displayFile + ".auth'; echo $$ > '"
                                    + pidFile + "'; exec '" + program + "' /DEBUG=NORMAL"});
        ASSERT_TRUE(xvfb.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while (readText(pidFile).isEmpty() && clock.elapsed() < 20000)
            QThread::msleep(100);
        const qint64 pid = readText(pidFile).trimmed().toLongLong();
        const QString display = readText(displayFile).trimmed();
        g_authority = readText(displayFile + ".auth").trimmed();
        ASSERT_GT(pid, 0);

        ASSERT_FALSE(findWindow(display, "Open Station Database", 30000).isEmpty());
        ::kill(pid_t(pid), signalNumber);
        ASSERT_TRUE(xvfb.waitForFinished(60000));
        EXPECT_EQ(xvfb.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(xvfb.exitCode(), 0);
        const QString debugLog = readText(home + "/DebugFiles/ZephraWireDesk." + QDate::currentDate().toString("yyyyMMdd") + ".log");
        EXPECT_TRUE(debugLog.contains("Close requested by the system"));
        EXPECT_TRUE(debugLog.contains("Shutdown finished"));
    }
}
