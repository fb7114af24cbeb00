// A station's first FTP story folder made through the program's own windows, with nothing but the
// defaults the windows offer: the program starts the real web downloader itself, and the story that waits
// on the server is filed by the first checks, not an interval later.
#include <gtest/gtest.h>
#include "ScriptedPrompter.h"

#include "../../newsdb/NewsDbTestSupport.h"
#include "../StationEngineTest.h"
#include "SlotDialogSteps.h"

#include "capture/dialogs/CaptureDialogs.h"
#include "common/CommonHelpers.h"
#include "newsdb/cNewsDB.h"
#include "tests/support/LoopbackServer.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>

#include <csignal>

using namespace capturetest;
using newsdbtest::InputBoxAnswerer;

namespace {

class FirstFtpSourceTest : public StationEngineTest
{
protected:
    FirstFtpSourceTest()
        : StationEngineTest(ServerDatabase::MadeByTheProgram)
    {
    }

    void TearDown() override
    {
        testsupport::prompts().setFilePicker({});
        testsupport::prompts().clear();
    }

    InputBoxAnswerer answerer{"Radio First Day"};
    CaptureProgram program;
};

} // namespace

TEST_P(FirstFtpSourceTest, AFirstFtpSourceFilesItsWaitingStoryThroughTheDownloaderItStarts)
{
    if (database.isEmpty())
        return;
    const QString root = testsupport::makeScratchFolder("ftproot");
    ASSERT_TRUE(testsupport::writeFile(root + "/news/harbour.txt", "Harbour reopens after the storm\r\nThe harbour reopened "
                                                                   "this morning, once the fallen trees were cleared.\r\n"));
    const auto server = testsupport::startFtpServer(root, "desk", "desk-secret");
    ASSERT_NE(server->port(), 0) << server->errors().toStdString();
    const QString ftpFolder = QStringLiteral("ftp://127.0.0.1:%1/news").arg(server->port());

    // The program starts the downloader beside it as a station's does; the shell in between tells the test
    // which process to end.
    const QString pidFile = testsupport::homeDir() + "/downloader.pid";
    const QString launcher = testsupport::homeDir() + "/QNPagewick4";
    ASSERT_TRUE(testsupport::writeFile(launcher, "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec '"
                                                     + QCoreApplication::applicationDirPath().toUtf8() + "/QNPagewick4' \"$@\"\n"));
    QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::Registry::writeText(platform::Hive::Machine, "Software\\Quensor\\Utils\\Pagewick v4", "AppLocation", launcher);
    const auto endDownloader = qScopeGuard([&] {
        const qint64 pid = testsupport::readFile(pidFile).trimmed().toLongLong();
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    });

    // The station's own check tick and file settle, shortened as the machine may set them: what the
    // windows set up is what is tested here, not how soon the program looks again.
    shortenPolling();
    ASSERT_TRUE(program.start());
    program.main().SetDialogOpeners(CaptureDialogOpeners());
    const int before = newestStoryReference(*program.main().Program().NewsDatabase());
    const auto filedTitles = [&] {
        QStringList titles;
        auto rows = program.main().Program().NewsDatabase()->ADOConnection()->query(
            "SELECT [Title] FROM [Stories] WHERE [Reference] > ?", {before});
        for (; rows && !rows->eof(); rows->moveNext())
            titles << rows->value(0).toString();
        return titles;
    };

    frmSource *source = program.source(1);
    ASSERT_TRUE(source);
    const QString named = testsupport::homeDir() + "/Configurations/ftp";
    testsupport::prompts().setFilePicker([named](QWidget *, FileChooserMode, const QString &, const QString &, const QString &) { return named; });
    SlotDialogSteps steps;
    steps.fill = [&](frmSourceConfiguration &configuration) {
        configuration.txtSourceName->setText("First FTP");
        configuration.comboTextSourceType->setCurrentIndex(configuration.comboTextSourceType->findData(2));
        configuration.txtStoryPath->setText(ftpFolder);
        configuration.txtFTPUsername->setText("desk");
        configuration.txtFTPPassword->setText("desk-secret");
    };
    ASSERT_TRUE(configureThroughSlotDialog(*source, steps));
    ASSERT_TRUE(waitFor([&] { return source->StatusText() == "Running OK"; }, 20000)) << source->StatusText().toStdString();

    // Well within the source's check interval of a minute.
    EXPECT_TRUE(waitFor([&] { return !filedTitles().isEmpty(); }, 30000)) << debugLog().right(4000).toStdString();
    EXPECT_EQ(filedTitles(), QStringList{"Harbour reopens after the storm"});
    EXPECT_TRUE(program.stop());
}

INSTANTIATE_ON_ENGINES(FirstFtpSourceTest);
