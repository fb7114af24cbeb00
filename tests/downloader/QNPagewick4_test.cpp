// The real web downloader program, asked by a requester of the test over the messaging.
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "TestHome.h"
#include "capture/frame/CopyDataMessage.h"
#include "platform/events/EventWait.h"
#include "platform/ipc/MessageWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>

namespace {

constexpr const char *kCaption = "Quensor Pagewick v4";

qint32 waitForDownloader(QProcess &program)
{
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && program.state() == QProcess::Running) {
        if (const qint32 handle = platform::findWindow(kCaption))
            return handle;
        platform::waitEvents(50);
    }
    return 0;
}

TEST(PagewickProgram, AnswersARequestByItselfAndRunsOnce)
{
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    const QString served = testsupport::makeScratchFolder("web");
    ASSERT_TRUE(testsupport::writeFile(served + "/index.xml", "<rss/>"));
    testsupport::LoopbackServer http({"-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", served, "0"},
                                     "port (\\d+)");
    ASSERT_NE(http.port(), 0) << http.errors().toStdString();
    const QString temp = testsupport::homeDir() + "/News/Temp";
    ASSERT_TRUE(QDir().mkpath(temp));

    const QString path = QCoreApplication::applicationDirPath() + "/QNPagewick4";
    QProcess program;
    program.start(path, {"/debug"});
    ASSERT_TRUE(program.waitForStarted(10000));
    const qint32 downloader = waitForDownloader(program);
    ASSERT_NE(downloader, 0) << program.readAllStandardError().toStdString();

    platform::MessageWindow requester;
    QStringList received;
    QObject::connect(&requester, &platform::MessageWindow::copyDataReceived,
                     [&](const platform::CopyDataRecord &record, qint32, qint32 &) { received << GetCopyDataString(record); });
    const QString destination = temp + "/index.xml";
    const QString source = QStringLiteral("http://127.0.0.1:%1/index.xml").arg(http.port());
    SendCopyData(0, kCaption, "GET Type=HTTP Reference=idx SourceFileName=" + source + " DestinationFileName=" + destination,
                 requester.handle());
    // The runner starts about a second after the request; the answer comes well within the bound.
    const QDeadlineTimer deadline(20000);
    while (received.isEmpty() && !deadline.hasExpired())
        platform::waitEvents(50);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), "GOT Type=HTTP Reference=idx SourceFileSize=0 SourceFileName=" + source
                                    + " DestinationFileName=" + destination + " SourceFileLastWriteTime=");
    EXPECT_EQ(testsupport::readFile(destination), "<rss/>");

    QProcess second;
    second.start(path, {"/NoMinimise"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(platform::findWindow(kCaption), downloader) << "the first copy goes on";

    // A stop from the system closes the program in order.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(platform::findWindow(kCaption), 0);
}

} // namespace
