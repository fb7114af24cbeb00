#pragma once

// A running capture program without any window, with one source and a stand-in web downloader: the test
// plays the downloader's part, writing the files the source asked for and sending their results back to it.

#include "../../newsdb/NewsDbTestSupport.h"
#include "HeadlessSources.h"
#include "LoopbackServer.h"
#include "StandInDownloader.h"
#include "TestHome.h"

#include "capture/frame/DownloadNames.h"
#include "capture/sources/cStoryDownloadRequests.h"
#include "common/GeneralFunctions.h"
#include "common/ParameterText.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"
#include "shared/CopyDataMessage.h"
#include "shared/cFTP.h"

#include <gtest/gtest.h>

#include <QHash>

#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<const char *, QString>>;

inline QString parameterText(const QString &word, const Pairs &pairs)
{
    QString text = word;
    for (const auto &[key, value] : pairs)
        text = GeneralFunctions::AddParameter(text, QLatin1String(key), value);
    return text;
}

inline QString pairOf(const QString &message, const char *key)
{
    return GetParameterValue(message, QLatin1String(key), QStringLiteral("="), false, QStringLiteral(" "));
}

class SourceDownloadFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(downloader.ready());
        capturetest::writeSourceSlot(1, capturetest::storyFolderSource(testsupport::homeDir() + "/Wire"));
        ASSERT_TRUE(program.start());
        source = program.source(1);
        ASSERT_TRUE(source && source->SourceConfig());
        temp = source->DownloadTempFolder();
        ASSERT_FALSE(temp.isEmpty());
    }

    cSourceText &text() { return source->SourceConfig()->TextConfiguration(); }
    cSourceAudio &audio() { return source->SourceConfig()->AudioConfiguration(); }
    cNewsDB &database() { return *program.program().NewsDatabase(); }

    // A local file the source asked for from sourceName, written as the downloader would write it.
    QString askedFor(const QString &sourceName, const QByteArray &bytes, const QString &extension = "txt")
    {
        const QString destination = localDownloadName(temp, extension);
        source->Downloads().NoteDownloadRequest(destination, sourceName);
        EXPECT_TRUE(testsupport::writeFile(destination, bytes));
        return destination;
    }

    // A result as the downloader sends it, to the source's message handle.
    void answer(const QString &reference, const QString &sourceName, const QString &destination, const Pairs &more = {})
    {
        Pairs pairs{{"Type", reference.startsWith("FTP", Qt::CaseInsensitive) ? "FTP" : "HTTP"},
                    {"Reference", reference},
                    {"SourceFileSize", QString::number(QFileInfo(destination).size())},
                    {"SourceFileName", sourceName},
                    {"DestinationFileName", destination}};
        pairs.insert(pairs.end(), more.begin(), more.end());
        SendCopyDataString(source->ReplyHandle(), QString(), parameterText("GOT", pairs), 0);
    }

    // A saved story of the test's own, for the downloads that belong to one.
    qint32 savedStory(const QString &title)
    {
        auto story = database().GetNewStory();
        story->SetTitle(title);
        story->SetBody("Body of " + title);
        EXPECT_TRUE(database().SaveStory(story.get(), true));
        return story->Reference();
    }

    // The source's stories come from the folder "news" of a loopback FTP server (root on disk).
    void useFtpStoryServer()
    {
        root = testsupport::makeScratchFolder("ftproot");
        server = testsupport::startFtpServer(root, "editor", "s3cret");
        ASSERT_NE(server->port(), 0) << server->errors().toStdString();
        host = QStringLiteral("127.0.0.1:%1").arg(server->port());
        text().StoryPath = "FTP://" + host + "/news";
        text().FTPUsername = "editor";
        text().FTPPassword = "s3cret";
        text().FTPPassiveMode = true;
    }

    // One check of the source's story (or audio) folder now, and its queued steps. It leaves the check
    // interval at 0, so that the test's next check runs at once too.
    void checkOnce(bool audioFolder = false)
    {
        if (audioFolder) {
            audio().AudioCheckInterval = 0;
            source->Polling().tmrScanAudioFiles_Timer();
        } else {
            text().StoryCheckInterval = 0;
            source->Polling().tmrCheckStoryIndex_Timer();
        }
        EXPECT_TRUE(capturetest::waitFor([this] { return !source->StepsPending(); }));
    }

    // A first check of the source's FTP story (or audio) folder, its requests dropped: a remote file is
    // asked for only once two listings a check apart show it alike, and this is the first of the two.
    void listRemoteFilesOnce(bool audioFolder = false)
    {
        checkOnce(audioFolder);
        downloader.requests();
    }

    // The last-write time of each file in a folder of the FTP server, by its path, as the downloader
    // reports it with a result ("high$low").
    QHash<QString, QString> remoteTimes(const QString &folder)
    {
        QHash<QString, QString> times;
        cFTP ftp;
        if (!ftp.Connect(host, 0, "editor", "s3cret", true) || !ftp.List(folder)) {
            ADD_FAILURE() << "the FTP server's folder " << folder.toStdString() << " could not be listed";
            return times;
        }
        for (qint32 i = 0; i < ftp.ListCount(); ++i)
            times.insert(folder + "/" + ftp.ListItem(i).cFileName.section(QChar(0), 0, 0),
                         QString::number(ftp.ListItem(i).lastWriteHigh()) + "$" + QString::number(ftp.ListItem(i).lastWriteLow()));
        ftp.Disconnect();
        return times;
    }

    QStringList recentTitles() const { return program.recentTitles(source); }

    newsdbtest::InputBoxAnswerer answerer;
    StandInDownloader downloader;
    capturetest::HeadlessSources program;   // last, so it closes before the downloader goes
    cSourceRunner *source = nullptr;
    QString temp;
    QString root;   // of the FTP server, once useFtpStoryServer ran
    QString host;
    std::unique_ptr<testsupport::LoopbackServer> server;
};

// A source whose stories come from the folder "news" of a loopback FTP server.
class FtpStorySourceFixture : public SourceDownloadFixture
{
protected:
    void SetUp() override
    {
        SourceDownloadFixture::SetUp();
        if (!HasFatalFailure())
            useFtpStoryServer();
    }
};

} // namespace
