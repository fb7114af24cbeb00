// The real web downloader program, asked by a requester of the test over the messaging.
#include <gtest/gtest.h>

#include "ChildProgram.h"
#include "LoopbackServer.h"
#include "TestHome.h"
#include "EventWait.h"
#include "platform/ipc/MessageWindow.h"
#include "shared/CopyDataMessage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <memory>

namespace {

constexpr const char *kCaption = "Quensor Pagewick v4";

qint32 waitForDownloader(QProcess &program)
{
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && program.state() == QProcess::Running) {
        if (const qint32 handle = platform::findWindow(kCaption))
            return handle;
        testsupport::waitEvents(50);
    }
    return 0;
}

TEST(PagewickProgram, AnswersARequestByItselfAndRunsOnce)
{
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    const QString served = testsupport::makeScratchFolder("web");
    ASSERT_TRUE(testsupport::writeFile(served + "/index.xml", "<rss/>"));
    const auto http = testsupport::startWebServer(served);
    ASSERT_NE(http->port(), 0) << http->errors().toStdString();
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
    const QString source = QStringLiteral("http://127.0.0.1:%1/index.xml").arg(http->port());
    SendCopyData(0, kCaption, "GET Type=HTTP Reference=idx SourceFileName=" + source + " DestinationFileName=" + destination,
                 requester.handle());
    // The runner starts about a second after the request; the answer comes well within the bound.
    const QDeadlineTimer deadline(20000);
    while (received.isEmpty() && !deadline.hasExpired())
        testsupport::waitEvents(50);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), "GOT Type=HTTP Reference=idx SourceFileSize=0 SourceFileName=" + source
                                    + " DestinationFileName=" + destination + " SourceFileLastWriteTime=");
    EXPECT_EQ(testsupport::readFile(destination), "<rss/>");

    QProcess second;
    second.start(path, {"/NoMinimise"});
    EXPECT_TRUE(testsupport::programEnded(second, 1, 20000));
    EXPECT_EQ(platform::findWindow(kCaption), downloader) << "the first copy goes on";

    // A stop from the system closes the program in order.
    EXPECT_TRUE(testsupport::stopProgram(program));
    EXPECT_EQ(platform::findWindow(kCaption), 0);
}

// A requester planting links in Temp: a name ending in NUL must not pass as a plain name, and a link put
// at a checked destination before the runner reaches it must be neither followed nor written through.
// Each row is a case of its own, with a downloader of its own.
struct LinkCase
{
    const char *name;
    const char *type;          // HTTP or FTP
    const char *destination;   // the file name in Temp
    bool nulAfter;             // the request's name ends in a NUL; the link has the name without it
    bool linkBeforeRequest;    // else the link comes after the request was checked
    bool dangling;             // the link names a file outside that does not exist yet
    bool answered;
};

const LinkCase kLinkCases[] = {
    {"HttpToALinkNamedWithANulAfterIt", "HTTP", "http-link.txt", true, true, false, false},
    {"FtpToALinkNamedWithANulAfterIt", "FTP", "ftp-link.txt", true, true, false, false},
    {"HttpToANameALinkTakesAfterTheCheck", "HTTP", "http-late.txt", false, false, false, false},
    {"HttpToANameADanglingLinkTakesAfterTheCheck", "HTTP", "http-new.txt", false, false, true, false},
    {"FtpToANameADanglingLinkTakesAfterTheCheck", "FTP", "ftp-new.txt", false, false, true, true},
};

// The case's name, for ctest's listing.
void PrintTo(const LinkCase &row, std::ostream *out)
{
    *out << row.name;
}

class PagewickLinkInTemp : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(PagewickLinkInTemp, NeverWritesThroughIt)
{
    const LinkCase &row = GetParam();
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    const QString served = testsupport::makeScratchFolder("web");
    ASSERT_TRUE(testsupport::writeFile(served + "/story.txt", "fetched"));
    ASSERT_TRUE(testsupport::writeFile(served + "/after.txt", "after"));
    const auto http = testsupport::startWebServer(served);
    ASSERT_NE(http->port(), 0) << http->errors().toStdString();
    const QString httpSource = QStringLiteral("http://127.0.0.1:%1/story.txt").arg(http->port());
    QString source = httpSource;
    std::unique_ptr<testsupport::LoopbackServer> ftp;
    if (QLatin1String(row.type) == QLatin1String("FTP")) {
        ftp = testsupport::startFtpServer(served, "editor", "ftp-pw");
        ASSERT_NE(ftp->port(), 0) << ftp->errors().toStdString();
        source = QStringLiteral("127.0.0.1:%1/story.txt Username=editor Password=ftp-pw PassiveMode=1").arg(ftp->port());
    }
    const QString temp = testsupport::homeDir() + "/News/Temp";
    ASSERT_TRUE(QDir().mkpath(temp));
    const QString outside = testsupport::makeScratchFolder("outside");
    const QString victim = outside + "/victim.txt";
    ASSERT_TRUE(testsupport::writeFile(victim, "untouched"));

    QProcess program;
    program.start(QCoreApplication::applicationDirPath() + "/QNPagewick4", {"/debug"});
    ASSERT_TRUE(program.waitForStarted(10000));
    const qint32 downloader = waitForDownloader(program);
    ASSERT_NE(downloader, 0) << program.readAllStandardError().toStdString();
    platform::MessageWindow requester;
    QStringList received;
    QObject::connect(&requester, &platform::MessageWindow::copyDataReceived,
                     [&](const platform::CopyDataRecord &record, qint32, qint32 &) { received << GetCopyDataString(record); });

    const QString linkPath = temp + "/" + row.destination;
    const QString destination = row.nulAfter ? linkPath + QChar(0) : linkPath;
    const QString target = row.dangling ? outside + "/new.txt" : victim;
    if (row.linkBeforeRequest) {
        ASSERT_TRUE(QFile::link(target, linkPath));
    }
    SendCopyData(downloader, QString(), "GET Type=" + QString(row.type) + " Reference=1 SourceFileName=" + source
                                            + " DestinationFileName=" + destination,
                 requester.handle());
    if (!row.linkBeforeRequest) {
        ASSERT_TRUE(QFile::link(target, linkPath));
    }
    // A plain request behind it: once it is answered, the runner is past the planted one. It fetches
    // another file, as the list takes a source only once.
    const QString after = temp + "/after.txt";
    SendCopyData(downloader, QString(), "GET Type=HTTP Reference=after SourceFileName="
                                            + QStringLiteral("http://127.0.0.1:%1/after.txt").arg(http->port())
                                            + " DestinationFileName=" + after,
                 requester.handle());
    const QDeadlineTimer deadline(60000);
    while (!received.join('\n').contains("Reference=after") && !deadline.hasExpired())
        testsupport::waitEvents(50);
    ASSERT_TRUE(received.join('\n').contains("Reference=after")) << "the plain request behind it was not answered";
    EXPECT_EQ(testsupport::readFile(after), "after");
    EXPECT_EQ(received.join('\n').contains("Reference=1 "), row.answered);
    EXPECT_EQ(testsupport::readFile(victim), "untouched");
    EXPECT_FALSE(QFileInfo::exists(outside + "/new.txt"));
    if (row.answered) {
        EXPECT_FALSE(QFileInfo(linkPath).isSymLink());
        EXPECT_EQ(testsupport::readFile(linkPath), "fetched");
    }
    EXPECT_TRUE(QDir(temp).entryList({".QNPagewick4-*"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(testsupport::stopProgram(program));
}

INSTANTIATE_TEST_SUITE_P(Planted, PagewickLinkInTemp, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

} // namespace
