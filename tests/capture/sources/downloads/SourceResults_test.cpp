// Download results at a source: each kind taken in, recorded and cleaned up; results for files the
// source never asked for refused; and the files taken in deleted from the right loopback FTP server.
#include "../SourceDownloadFixture.h"

#include "LoopbackServer.h"
#include "common/GeneralFunctions.h"
#include "common/FileFunctions.h"
#include "platform/playout/HDItemList.h"
#include "shared/cFTP.h"
#include "tests/audio/AudioTestFiles.h"

#include <QHash>

#include <QDir>
#include <QFile>

namespace {

const QByteArray kStoryText = "Council approves the new bridge after a long debate in the chamber.\r\n";

class SourceResultsTest : public SourceDownloadFixture
{
};

TEST(SourceRemoteKeys, KeysKeepThePathFromItsFirstSlash)
{
    // Traced: the first slash of "server/news/a.txt" starts "/news/a.txt", and the time is put
    // before it with a colon. Without a time there is no colon, and without a slash the whole name
    // is the key. In a URL the first slash belongs to "//", so the host stays in the key.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"server/news/a.txt", "10$20", "10$20:/news/a.txt"},
        {"/news/a.txt", "", "/news/a.txt"},
        {"a.txt", "", "a.txt"},
        {"http://host/a.wav", "", "//host/a.wav"},
    };
    for (const auto &[name, time, key] : cases)
        EXPECT_EQ(DownloadResults::RemoteProcessedKey(name, time), key) << name;
}

TEST_F(SourceResultsTest, ResultsForFilesNeverAskedForAreRefused)
{
    const QString other = testsupport::makeScratchFolder("elsewhere");
    struct Case
    {
        const char *what;
        // Run inside the loop, so the file and any noted request come into being just before the
        // answer that names them. The lambdas hold references to the locals above.
        std::function<QString()> prepare;   // the file the result names
        QString sourceName;
    };
    const QString asked = "http://127.0.0.1:9/news/a.txt";
    const Case cases[] = {
        {"outside the Temp folder",
         [&] {
             testsupport::writeFile(other + "/a.txt", kStoryText);
             return other + "/a.txt";
         },
         asked},
        {"never asked for",
         [&] {
             const QString name = localDownloadName(temp, "txt");
             testsupport::writeFile(name, kStoryText);
             return name;
         },
         asked},
        {"asked for another remote file", [&] { return askedFor(asked, kStoryText); }, "http://127.0.0.1:9/news/b.txt"},
        {"asked for outside the Temp folder",
         [&] {
             // This request is noted under exactly the names the answer will give, so only the
             // folder can be the reason for the refusal.
             source->Downloads().NoteDownloadRequest(other + "/b.txt", asked);
             testsupport::writeFile(other + "/b.txt", kStoryText);
             return other + "/b.txt";
         },
         asked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = c.prepare();
        answer("WEBSTORY", c.sourceName, file);
        // A refused result must leave the named file alone, since the source has no proof that the
        // file is its own download.
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_TRUE(recentTitles().isEmpty());
    }
    // The count covers the whole log, so it shows that each of the four rows was refused with this
    // line once.
    EXPECT_EQ(capturetest::occurrences(capturetest::debugLog(),
                                       "S01-Exit as the result names a file this source did not ask for"),
              int(std::size(cases)));
}

TEST_F(SourceResultsTest, WebStoryIsFiledRecordedAndCleanedUp)
{
    const QString name = "http://127.0.0.1:9/news/a.txt";
    const QString copy = askedFor(name, kStoryText);
    // The reference is written in small letters here and in capitals further down; both are
    // understood.
    answer("webstory", name, copy);
    EXPECT_EQ(recentTitles().size(), 1);
    // A web story is recorded under its full URL, unlike web audio, whose key starts at the first
    // slash.
    EXPECT_TRUE(text().AlreadyProcessedStory(name));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_GT(source->Polling().LastStoryCheck(), 0);
    // Taking in a story also stamps the time of the audio check, although no audio came with it.
    EXPECT_GT(source->Polling().LastAudioCheck(), 0);

    // An empty download is deleted before anything is taken from it.
    const QString empty = askedFor("http://127.0.0.1:9/news/b.txt", {});
    answer("WEBSTORY", "http://127.0.0.1:9/news/b.txt", empty);
    EXPECT_FALSE(QFile::exists(empty));
    // An empty download is not recorded as processed, so the name is not barred from being asked
    // for later.
    EXPECT_FALSE(text().AlreadyProcessedStory("http://127.0.0.1:9/news/b.txt"));
    EXPECT_TRUE(capturetest::debugLog().contains("S01-Exit as destination file is empty"));

    // A kind the source does not know leaves the file alone; a NewsML confirmation is only deleted.
    const QString unknown = askedFor("http://127.0.0.1:9/news/c.txt", kStoryText);
    answer("WEBTHING", "http://127.0.0.1:9/news/c.txt", unknown);
    EXPECT_TRUE(QFile::exists(unknown));
    const QString confirmation = askedFor("http://127.0.0.1:9/confirm?id=1", "OK", "");
    answer("NEWSMLCONFIRM", "http://127.0.0.1:9/confirm?id=1", confirmation);
    EXPECT_FALSE(QFile::exists(confirmation));
    // Still the one title from the first story: the empty file, the unknown kind and the
    // confirmation added none.
    EXPECT_EQ(recentTitles().size(), 1);
}

TEST_F(SourceResultsTest, WebAudioAndAttachmentsJoinTheirStory)
{
    const qint32 story = savedStory("Morning news");
    const QString name = "http://127.0.0.1:9/media/x.wav";
    // The request is noted with an empty file first, because the tone has to be written to the
    // name this call returns.
    const QString copy = askedFor(name, {}, "wav");
    ASSERT_TRUE(audiotest::writeTone(copy, 44100, 2, {{1.0, 30}}));
    answer("WEBAUDIO", name, copy, {{"StoryReference", QString::number(story)}});
    EXPECT_EQ(recentTitles(), QStringList({"Added x.wav to 'Morning news'"}));
    // The key is the URL from its first slash on, as RemoteProcessedKey builds it.
    EXPECT_TRUE(audio().AlreadyProcessedAudio("//127.0.0.1:9/media/x.wav"));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(capturetest::newsLog().contains("Saved Audio  Added x.wav to 'Morning news' to Cart9"));

    struct Case
    {
        qint32 story;
        int attachments;
    };
    // The order of the rows matters: the count is read from the same saved story both times, so
    // the row without a story must run while that count is still 0.
    for (const Case c : {Case{0, 0}, Case{story, 1}}) {
        SCOPED_TRACE(c.story);
        const QString image = askedFor("http://127.0.0.1:9/media/p.jpg", "JPEG bytes", "jpg");
        answer("WEBATTACH", "http://127.0.0.1:9/media/p.jpg", image, {{"StoryReference", QString::number(c.story)}});
        // The local copy is deleted even when there is no story to attach it to.
        EXPECT_FALSE(QFile::exists(image));
        EXPECT_EQ(database().GetStory(story)->NumberAttachments(), c.attachments);
    }
    EXPECT_EQ(recentTitles().size(), 1);
}

// A source whose stories come from a loopback FTP server, with delete-after-import set.
class SourceRemoteDeletionTest : public FtpStorySourceFixture
{
protected:
    void SetUp() override
    {
        FtpStorySourceFixture::SetUp();
        // A fatal failure in the base SetUp() leaves only that function, so it has to be asked for
        // here before the settings are touched.
        if (HasFatalFailure())
            return;
        text().DeleteAfterImport = true;
    }

    // Puts a file into the folder the loopback server serves and returns its local path, so a test
    // sees a deletion on the server as a file missing from disk. The path must begin with a slash.
    QString remote(const QString &path, const QByteArray &bytes = kStoryText)
    {
        EXPECT_TRUE(testsupport::writeFile(root + path, bytes));
        return root + path;
    }

};

TEST_F(SourceRemoteDeletionTest, StoryFilesLeaveTheServerOnlyWhenTakenIn)
{
    // What comes with the story: no audio, a copy that cannot be imported, or a real tone.
    enum Linked { none, broken, sound };
    struct Case
    {
        const char *what;
        QByteArray storyText;
        qint32 textFormat;   // 1: NewsML, which this text is not, so no story is filed
        Linked linkedAudio;
        bool storyDeleted;
        bool keyAdded;
        const char *logged;   // a line of the source's log, or nullptr
    };
    const QByteArray cancelled = "<?xml version=\"1.0\"?>\n<newsItem standard=\"NewsML-G2\" guid=\"urn:test:c1\"><itemMeta>"
                                 "<pubStatus qcode=\"stat:canceled\"/></itemMeta><contentMeta><headline>Council"
                                 "</headline></contentMeta></newsItem>\n";
    // Linked audio leaves the server only once it is in a cart, whatever became of its story; an item its
    // agency cancelled is done with, though nothing is filed.
    const Case cases[] = {
        {"filed", kStoryText, 0, none, true, true, nullptr},
        {"too short, with linked audio that is no audio", "Short", 0, broken, false, false, nullptr},
        {"too short, with its linked audio", "Short", 0, sound, false, false, nullptr},
        {"not filed", kStoryText, 1, none, false, false, nullptr},
        {"cancelled by its agency", cancelled, 1, none, true, true, "NewsML item canceled by its agency, nothing filed: "},
    };
    // The limit lies between the two texts: "Short" has 5 characters and fails, the bridge
    // sentence has 67 before its line end and passes.
    text().MinimumStorySize = 20;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        text().TextFormat = c.textFormat;
        // Each row has its own path, so a key or log line left by an earlier row cannot satisfy a
        // later one.
        const QString path = "/news/s" + QString::number(++n) + ".txt";
        const QString file = remote(path, c.storyText);
        const QString copy = askedFor(host + path, c.storyText);
        // The write time becomes part of the processed key: the first row is looked up as
        // "10$20:/news/s1.txt".
        Pairs linked{{"SourceFileLastWriteTime", "10$20"}};
        QString audioFile;
        QString audioCopy;
        if (c.linkedAudio != none) {
            const QString audioPath = "/news/s" + QString::number(n) + ".wav";
            // The file on the server holds the same few bytes in both audio rows; only the local
            // copy decides whether the import works.
            audioFile = remote(audioPath, "RIFF");
            audioCopy = askedFor(host + audioPath, "RIFF", "wav");
            if (c.linkedAudio == sound)
                ASSERT_TRUE(audiotest::writeTone(audioCopy, 44100, 1, {{1.0, 30}}));
            linked.push_back({"LinkedSourceFileName", host + audioPath});
            linked.push_back({"LinkedDestinationFileName", audioCopy});
        }
        answer("FTPSTORY", host + path, copy, linked);
        if (c.logged)
            EXPECT_EQ(capturetest::occurrences(capturetest::debugLog(), c.logged + host + path), 1);
        EXPECT_EQ(!QFile::exists(file), c.storyDeleted);
        EXPECT_EQ(text().AlreadyProcessedStory("10$20:" + path), c.keyAdded);
        // The local copy goes in every row, including those whose story stays on the server.
        EXPECT_FALSE(QFile::exists(copy));
        if (c.linkedAudio != none) {
            // The sound audio leaves the server although its story was too short to file, while
            // the broken audio stays there.
            EXPECT_EQ(QFile::exists(audioFile), c.linkedAudio == broken);
            EXPECT_FALSE(QFile::exists(audioCopy));
        }
    }
}

TEST_F(SourceRemoteDeletionTest, AFileFailingThreeScansRunningIsSetAsideAndLeftOnTheServer)
{
    text().MinimumStorySize = 20;
    const QString file = remote("/news/short.txt", "Short");
    const QHash<QString, QString> times = remoteTimes("/news");
    ASSERT_EQ(times.size(), 1);
    // The time is taken from the server's own listing, because the record of files set aside is
    // checked for it at the end.
    const QString time = times.value("/news/short.txt");
    const QString line = "Set aside after 3 checks (Text less than minimum size): " + host + "/news/short.txt";
    // This is the first of the two agreeing listings a file needs before it is asked for, so the
    // first scan in the loop can already request it.
    listRemoteFilesOnce();
    for (int scan = 1; scan <= 4; ++scan) {
        SCOPED_TRACE(scan);
        // With no interval to wait for, the timer call below checks at once.
        text().StoryCheckInterval = 0;
        // The result is dropped on purpose: this clears out earlier requests, so that the loop
        // below sees only those of the present scan.
        downloader.requests();
        source->Polling().tmrCheckStoryIndex_Timer();
        QString destination;
        for (const QString &request : downloader.requests()) {
            if (pairOf(request, "SourceFileName") == host + "/news/short.txt")
                destination = pairOf(request, "DestinationFileName");
        }
        // Scans 1 to 3 ask for the file and get the same short text; the third failure sets it
        // aside, so scan 4 asks for nothing.
        EXPECT_EQ(destination.isEmpty(), scan == 4) << "asked for until it is set aside";
        if (destination.isEmpty())
            continue;
        ASSERT_TRUE(testsupport::writeFile(destination, "Short"));
        answer("FTPSTORY", host + "/news/short.txt", destination, {{"SourceFileLastWriteTime", time}});
        EXPECT_EQ(capturetest::occurrences(capturetest::debugLog(), line), scan == 3 ? 1 : 0);
    }
    EXPECT_TRUE(QFile::exists(file)) << "a file that made no story is never deleted";
    EXPECT_EQ(capturetest::occurrences(capturetest::debugLog(), line), 1);
    // The record lies beside the slot file: its name without the extension, then "-SetAside.txt".
    // Each field of the line searched for is set off by a tab, and the key has the form time:path.
    const QString record = QString::fromUtf8(testsupport::readFile(FileFunctions::PathWithoutExtension(source->SlotFile()) + "-SetAside.txt"));
    EXPECT_TRUE(record.contains("\t" + time + ":/news/short.txt\tText less than minimum size")) << record.toStdString();
}

TEST_F(SourceRemoteDeletionTest, LinkedAudioThatFailsBesideAFiledStoryIsAskedForAgainUntilSetAside)
{
    // These settings make the source pair a .txt story with the .wav of the same stem, so that one
    // story request names both files.
    source->SourceConfig()->AutoAssignAudioToStories = true;
    text().StoryLinkedAudioExtensions = "wav";
    text().ModStoryFileFilename.SetRawSuffix(".txt");
    struct Case
    {
        const char *what;
        int mendedAtCheck;   // the check whose copy is good audio; 0: never
    };
    const Case cases[] = {{"mended on the server at the second check", 2}, {"broken for good", 0}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString stem = "/news/linked" + QString::number(++n);
        const QString storyFile = remote(stem + ".txt");
        const QString audioFile = remote(stem + ".wav", "RIFF");
        const QHash<QString, QString> times = remoteTimes("/news");
        const QString line = "Set aside after 3 checks (The linked audio file could not be imported): " + host + stem + ".wav";
        qint32 story = 0;
        listRemoteFilesOnce();   // a file is asked for once two listings agree on it
        for (int check = 1; check <= 4; ++check) {
            SCOPED_TRACE(check);
            text().StoryCheckInterval = 0;
            downloader.requests();
            source->Polling().tmrCheckStoryIndex_Timer();
            QStringList asked;
            for (const QString &request : downloader.requests()) {
                const QString name = pairOf(request, "SourceFileName");
                // A check covers the whole folder, so requests for files of another row are left
                // out.
                if (!name.startsWith(host + stem))
                    continue;
                asked << pairOf(request, "Reference") + " " + name;
                // The test plays the downloader, so mending the audio means writing a good copy at
                // that check; the file on the server stays as it was.
                const bool good = check == c.mendedAtCheck;
                if (pairOf(request, "Reference") == "FTPSTORY") {
                    const QString copy = pairOf(request, "DestinationFileName");
                    const QString audioCopy = pairOf(request, "LinkedDestinationFileName");
                    ASSERT_TRUE(testsupport::writeFile(copy, kStoryText));
                    // The copy beside the story is broken in both rows. Check 1 therefore files
                    // the story and counts the first failure of its audio.
                    ASSERT_TRUE(testsupport::writeFile(audioCopy, "RIFF"));
                    answer("FTPSTORY", name, copy,
                           {{"SourceFileLastWriteTime", times.value(stem + ".txt")},
                            {"LinkedSourceFileName", pairOf(request, "LinkedSourceFileName")},
                            {"LinkedDestinationFileName", audioCopy},
                            {"LinkedSourceFileLastWriteTime", times.value(stem + ".wav")}});
                    // Kept for the later checks, in which the audio must be requested for this
                    // very story.
                    story = database().filedStoryReference(host + stem + ".txt");
                } else {
                    // By now the story file has left the server, so the audio is asked for alone
                    // and has to carry the reference of the story it belongs to.
                    EXPECT_EQ(pairOf(request, "StoryReference"), QString::number(story));
                    const QString copy = pairOf(request, "DestinationFileName");
                    ASSERT_TRUE(good ? audiotest::writeTone(copy, 44100, 1, {{1.0, 30}}) : testsupport::writeFile(copy, "RIFF"));
                    answer("FTPAUDIO", name, copy,
                           {{"SourceFileLastWriteTime", times.value(stem + ".wav")}, {"StoryReference", QString::number(story)}});
                }
            }
            // For the mended row this is true from check 2 on, for the broken row at no check.
            const bool imported = c.mendedAtCheck > 0 && check >= c.mendedAtCheck;
            QStringList expected;
            if (check == 1)
                expected << "FTPSTORY " + host + stem + ".txt";
            else if (c.mendedAtCheck == 0 ? check <= 3 : check <= c.mendedAtCheck)
                expected << "FTPAUDIO " + host + stem + ".wav";
            EXPECT_EQ(asked, expected);
            ASSERT_GT(story, 0);
            EXPECT_FALSE(QFile::exists(storyFile));
            EXPECT_EQ(QFile::exists(audioFile), !imported) << "audio leaves the server once it is in a cart";
            const auto filed = database().GetStory(story);
            ASSERT_TRUE(filed);
            // A story without audio may have no item list at all, which counts as 0.
            EXPECT_EQ(filed->HDItems() ? filed->HDItems()->Count() : 0, imported ? 1 : 0);
            // The line appears with the third failure and must still be there just once after
            // check 4.
            EXPECT_EQ(capturetest::occurrences(capturetest::debugLog(), line), c.mendedAtCheck == 0 && check >= 3 ? 1 : 0);
        }
    }
}

TEST_F(SourceRemoteDeletionTest, OnlyTheNamedFileGoesWhenItsPathRepeatsTheServerName)
{
    const QString outer = remote("/news/a.txt");
    // The server name occurs twice in this remote name. Cutting out both would turn
    // "/news/<host>/a.txt" into "/news//a.txt", which is the outer file, so only the leading one
    // may be removed.
    const QString inner = remote("/news/" + host + "/a.txt");
    const QString copy = askedFor(host + "/news/" + host + "/a.txt", kStoryText);
    answer("FTPSTORY", host + "/news/" + host + "/a.txt", copy);
    EXPECT_FALSE(QFile::exists(inner));
    EXPECT_TRUE(QFile::exists(outer));
}

TEST_F(SourceRemoteDeletionTest, AudioGoesFromTheAudioServerWithItsOwnLogin)
{
    // The audio folder names the same server by another name, with the login that works there; the
    // story settings' login is refused.
    audio().AudioPath = QStringLiteral("ftp://localhost:%1/media").arg(server->port());
    audio().FTPUsername = "editor";
    audio().FTPPassword = "s3cret";
    audio().FTPPassiveMode = true;
    // With this password a login from the story settings must fail, so a file that disappears was
    // deleted with the audio settings' login.
    text().FTPPassword = "wrong";
    struct Case
    {
        const char *what;
        QString remoteName;   // as the request named it
        bool validAudio;
        bool deleted;
    };
    const QString audioServer = QStringLiteral("ftp://localhost:%1").arg(server->port());
    const Case cases[] = {
        {"imported", audioServer + "/media/clip.wav", true, true},
        {"not audio", audioServer + "/media/noise.wav", false, false},
        {"a server neither setting names", "ftp://127.0.0.2:21/media/clip2.wav", true, false},
        {"outside the audio folder", audioServer + "/other/clip3.wav", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.remoteName.mid(c.remoteName.indexOf('/', 6));
        // The file is put on the loopback server even when the name points to another one, so a
        // deletion sent to the wrong server would show.
        const QString file = remote(path, "RIFF");
        const QString copy = askedFor(c.remoteName, "not audio at all", "wav");
        if (c.validAudio)
            ASSERT_TRUE(audiotest::writeTone(copy, 44100, 1, {{1.0, 30}}));
        answer("FTPAUDIO", c.remoteName, copy);
        EXPECT_EQ(!QFile::exists(file), c.deleted);
        // Imported audio is recorded as processed even where its remote file may not be deleted; a
        // copy that is not audio is not recorded.
        EXPECT_EQ(audio().AlreadyProcessedAudio(DownloadResults::RemoteProcessedKey(c.remoteName, {})), c.validAudio);
        EXPECT_FALSE(QFile::exists(copy));
    }
    // The login above succeeded with this password, so the log has had its chance to show it.
    EXPECT_FALSE(capturetest::debugLog().contains("s3cret"));
}

TEST_F(SourceRemoteDeletionTest, AttachmentsGoOnlyWhenAttached)
{
    const qint32 story = savedStory("Bridge");
    int n = 0;
    for (const qint32 reference : {0, story}) {
        SCOPED_TRACE(reference);
        const QString path = "/news/p" + QString::number(++n) + ".jpg";
        const QString file = remote(path, "JPEG");
        const QString copy = askedFor(host + path, "JPEG", "jpg");
        answer("FTPATTACH", host + path, copy, {{"StoryReference", QString::number(reference)}});
        // With reference 0 there is no story to attach to, so the server keeps its file; the local
        // copy is deleted either way.
        EXPECT_EQ(QFile::exists(file), reference == 0);
        EXPECT_FALSE(QFile::exists(copy));
    }
}

// Each FTP failure is logged with the server's or the connection's own words, never a bare number.
TEST_F(SourceRemoteDeletionTest, FtpFailuresAreLoggedWithWhatWentWrong)
{
    const struct
    {
        const char *what;
        QString password;
        QString line;   // the line's start; the description follows it
        QString description;
    } cases[] = {
        {"a file that is not there", "s3cret", "S01-Couldn't delete from FTP Server ", "550 "},
        {"a refused login", "wrong", "S01-Couldn't connect to FTP Server ", "530 "},
    };
    GeneralFunctions::SetDebugLevel(dbmMax);   // the FTP lines are details
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        text().FTPPassword = c.password;
        // Called directly, without a download result, so only the connection and the deletion can
        // write the lines looked for.
        source->Folders().DeleteFTPSourceFile(host + "/news/not-there.txt");
        const QString log = capturetest::debugLog();
        // The log grows from case to case, so the newest occurrence is the one that belongs to
        // this case.
        const qsizetype at = log.lastIndexOf(c.line);
        ASSERT_GE(at, 0) << log.toStdString();
        const QString described = log.mid(at + c.line.size()).section('\n', 0, 0);
        EXPECT_TRUE(described.startsWith(c.description)) << described.toStdString();
        // The reply code and its space make up the 4 characters of the description; more than 3
        // further characters must follow, so a bare "550 " fails.
        EXPECT_GT(described.size(), c.description.size() + 3) << "only a number: " << described.toStdString();
    }
    // The scans say it the same way.
    text().FTPPassword = "wrong";
    checkOnce();
    const QString log = capturetest::debugLog();
    // One line comes from the refused deletion in the loop and one from the check just made.
    EXPECT_EQ(capturetest::occurrences(log, "S01-Couldn't connect to FTP Server 530 "), 2);
    // After a refused login there is no session to leave, so no failed logout may be logged.
    EXPECT_FALSE(log.contains("S01-Couldn't logout from FTP Server"));
}

// A server that drops the connection during the scan: the logout cannot reach it, and the check says so
// with the connection's own words.
TEST_F(SourceRemoteDeletionTest, AConnectionLostDuringTheScanIsLoggedAtTheLogout)
{
    GeneralFunctions::SetDebugLevel(dbmMax);
    // This replaces the fixture's server. The new one has its own port, so the host and the story
    // path are built again below before anything connects.
    server = testsupport::startFtpServer(root, "editor", "s3cret", true, false, true);
    ASSERT_NE(server->port(), 0) << server->errors().toStdString();
    host = QStringLiteral("127.0.0.1:%1").arg(server->port());
    text().StoryPath = "FTP://" + host + "/news";
    remote("/news/a.txt");
    checkOnce();
    const QString log = capturetest::debugLog();
    const QString logout = "S01-Couldn't logout from FTP Server ";
    const QString abort = "S01-Couldn't Abort connection from FTP Server ";
    const qsizetype at = log.indexOf(logout);
    ASSERT_GE(at, 0) << log.toStdString();
    // Takes what follows the prefix up to the line end; the exact words depend on the connection,
    // so they are compared with the second line instead of a fixed text.
    const QString described = log.mid(at + logout.size()).section('\n', 0, 0);
    EXPECT_FALSE(described.trimmed().isEmpty());
    EXPECT_TRUE(log.contains(abort + described)) << "the same description follows";
    // The abort is the fallback after the failed logout, so its line must come later.
    EXPECT_GT(log.indexOf(abort), at);
}

TEST_F(SourceRemoteDeletionTest, NoConnectionWhileTheProgramCloses)
{
    const QString file = remote("/news/a.txt");
    // The flag belongs to the program object and not to the source, so it is put back right after
    // the call. The second call then tests the empty name by itself.
    program.program().bUnloading = true;
    source->Folders().DeleteFTPSourceFile(host + "/news/a.txt");
    program.program().bUnloading = false;
    source->Folders().DeleteFTPSourceFile(QString());
    EXPECT_TRUE(QFile::exists(file));
    // The status text still names the first file, so the call with an empty name did not replace
    // it.
    EXPECT_EQ(source->Status().StatusBarText(), "Deleting source file - 'a.txt'");
    // The connecting line is written even while the program closes, but no login follows it. Its
    // single occurrence also shows that the empty name did not get this far.
    EXPECT_EQ(capturetest::occurrences(capturetest::debugLog(), "S01-Connecting to FTP site: " + host + ",editor"), 1);
    EXPECT_FALSE(capturetest::debugLog().contains("S01-FTP Logging in"));
}

} // namespace
