// The FTP client against pyftpdlib on 127.0.0.1, serving a folder that the test fills.
#include "common/GeneralFunctions.h"
#include "shared/FtpListing.h"
#include "shared/cFTP.h"

#include "LoopbackServer.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

const QString kUser = QStringLiteral("wire");
// Distinctive enough not to turn up in a log by chance, since TearDown searches the whole log for
// it.
const QString kPassword = QStringLiteral("pw-never-logged");

// A time recent enough that a Unix listing shows it to the minute; one value for the whole case, so that
// a minute that turns between setting a file's time and checking it changes nothing.
QDateTime recentTime()
{
    static const QDateTime when = [] {
        // Two hours back keeps the time in the past even if the clocks of client and server side
        // differ a little in rounding, and recent enough for the short listing form without a
        // year.
        QDateTime time = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
        // Drops the seconds and milliseconds, which a Unix listing does not show. Otherwise the
        // time read from LIST could not equal the time set on the file.
        time.setTime(QTime(time.time().hour(), time.time().minute()));
        return time;
    }();
    return when;
}

// Each test gets its own log, server and local folder, and starts the server itself, because the
// tests differ in the kind of listing they want. Resetting m_server takes the server away in the
// middle of a test.
class FtpClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        for (const char *name : {"ftp_proxy", "all_proxy", "FTP_PROXY", "ALL_PROXY"})
            qunsetenv(name);
    }

    void SetUp() override
    {
        // A fresh folder for each test, so the log searches see only what this test wrote.
        m_logFolder = testsupport::makeScratchFolder(QStringLiteral("logs"));
        GeneralFunctions::SetDebugPath(m_logFolder);
        GeneralFunctions::SetDebugLevel(-1);
        m_root = testsupport::makeScratchFolder(QStringLiteral("ftproot"));
        m_local = testsupport::makeScratchFolder(QStringLiteral("local"));
        // The tests count on this tree: /news holds four entries (a.txt, b.TXT, sub and empty),
        // and the texts are 5 and 6 bytes long. Anything added here changes the expected counts.
        writeRemote(QStringLiteral("news/a.txt"), "alpha");
        writeRemote(QStringLiteral("news/b.TXT"), "bravo!");
        writeRemote(QStringLiteral("news/sub/deep.txt"), "deep");
        writeRemote(QStringLiteral("top.txt"), "top");
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("news/empty")));
    }

    // Runs after every test of the fixture, so the check covers failed logins and broken
    // connections as well as the good paths.
    void TearDown() override
    {
        EXPECT_FALSE(logText().contains(kPassword)) << "a password reached the debug log";
    }

    // Has to come before host() and connect(), which both read the server's port. With
    // machineListings false the server offers only LIST, so the client has to read Unix lines.
    void startServer(bool machineListings = true)
    {
        m_server = testsupport::startFtpServer(m_root, kUser, kPassword, machineListings);
        ASSERT_NE(m_server->port(), 0) << m_server->errors().toStdString();
    }
    // The port is part of the address, so connect() passes 0 as the separate port. Tests that stop
    // the server take a copy of this text first, since it cannot be built once m_server is empty.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server->port()); }
    bool connect(cFTP &ftp, bool passive = true) { return ftp.Connect(host(), 0, kUser, kPassword, passive); }

    void writeRemote(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_root + '/' + relative;
        ASSERT_TRUE(testsupport::writeFile(path, bytes));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Qt sets a file's time only through an open file, hence the open above. It comes after
        // the bytes are written, because writing would move the time on again.
        ASSERT_TRUE(file.setFileTime(recentTime(), QFileDevice::FileModificationTime));
    }
    QString remote(const QString &relative) const { return m_root + '/' + relative; }
    QString local(const QString &name) const { return m_local + '/' + name; }

    QString logText() const
    {
        QString text;
        QDirIterator files(m_logFolder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            text += QString::fromUtf8(testsupport::readFile(files.next()));
        return text;
    }
    // True when the log holds these lines in this order (other lines may come between them).
    ::testing::AssertionResult logHasInOrder(const QStringList &lines) const
    {
        const QString text = logText();
        // The search goes on behind the last match, so a line that is listed twice must also stand
        // in the log twice.
        qsizetype from = 0;
        for (const QString &line : lines) {
            const qsizetype at = text.indexOf(line, from);
            if (at < 0)
                return ::testing::AssertionFailure() << "missing or out of order: " << line.toStdString() << "\n"
                                                     << text.toStdString();
            from = at + line.size();
        }
        return ::testing::AssertionSuccess();
    }

    QString m_logFolder;
    QString m_root;
    QString m_local;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
};

TEST_F(FtpClientTest, ConnectProvesTheLogin)
{
    startServer();
    const int port = m_server->port();
    struct Case
    {
        const char *name;
        QString address;
        quint16 port;
        QString user;
        QString password;
        // Expected from Connect and from IsConnected alike: after a refused login the client must
        // not count as connected.
        bool connects;
        qint32 lastError;
    };
    // A refused login reports the server's own reply code, 530. Trouble below FTP reports
    // kTransportError plus libcurl's code, which keeps the two ranges apart. An empty address
    // fails with LastError 0, so the return value has to be checked and not the error alone. In
    // the row with port 21, the port inside the address is the one that is used.
    const Case cases[] = {
        {"good login", host(), 0, kUser, kPassword, true, 0},
        {"port as an argument", QStringLiteral("127.0.0.1"), quint16(port), kUser, kPassword, true, 0},
        {"port of the address wins", host(), 21, kUser, kPassword, true, 0},
        {"anonymous", host(), 0, QString(), QString(), true, 0},
        {"wrong password", host(), 0, kUser, QStringLiteral("wrong"), false, 530},
        {"unknown user", host(), 0, QStringLiteral("nobody-here"), kPassword, false, 530},
        {"empty address", QString(), 0, kUser, kPassword, false, 0},
        {"no host text", QStringLiteral("127.0.0.1/evil"), 0, kUser, kPassword, false,
         cFTP::kTransportError + CURLE_URL_MALFORMAT},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A new client for each row, so no error or connection is carried over from the row
        // before.
        cFTP ftp;
        EXPECT_EQ(ftp.Connect(row.address, row.port, row.user, row.password, true), row.connects);
        EXPECT_EQ(ftp.IsConnected(), row.connects);
        EXPECT_EQ(ftp.LastError(), row.lastError);
    }
    EXPECT_TRUE(logHasInOrder({QStringLiteral("Start cFTP:Connect ") + host(), QStringLiteral("Finish cFTP:Connect")}));
    // Each search starts at the top of the log again. Together the three cover the ways Connect
    // ends here: finished, no session after a failed login, and no address at all.
    EXPECT_TRUE(logHasInOrder({QStringLiteral("Start cFTP:Connect ") + host(),
                               QStringLiteral("Exit cFTP:Connect - No Session Handle")}));
    EXPECT_TRUE(logHasInOrder({QStringLiteral("Exit cFTP:Connect - No Server Address")}));
}

TEST_F(FtpClientTest, ServerThatIsNotThereFailsWithATransportError)
{
    startServer();
    // Taken while the server still runs. Once it has stopped, nothing listens on that port and the
    // connection is refused.
    const QString gone = host();
    m_server.reset();
    cFTP ftp;
    EXPECT_FALSE(ftp.Connect(gone, 0, kUser, kPassword, true));
    EXPECT_EQ(ftp.LastError(), cFTP::kTransportError + CURLE_COULDNT_CONNECT);
}

TEST_F(FtpClientTest, DisconnectClosesOnceAndConnectAgainWorks)
{
    startServer();
    cFTP ftp;
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(connect(ftp)) << "a second Connect replaces the first connection";
    ftp.Disconnect();
    // With nothing left to close, this call still logs its start and finish and leaves no error
    // behind.
    ftp.Disconnect();
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_EQ(ftp.LastError(), 0);
    EXPECT_FALSE(ftp.List(QStringLiteral("/news")));
    EXPECT_FALSE(ftp.DeleteFile(QStringLiteral("top.txt")));
    // A call without a connection fails with the client's own code. It does not connect again by
    // itself; that takes the Connect below, after which listings work again.
    EXPECT_EQ(ftp.LastError(), cFTP::kNotConnected);
    EXPECT_TRUE(connect(ftp));
    EXPECT_TRUE(ftp.List(QStringLiteral("/news")));
    EXPECT_TRUE(logHasInOrder({QStringLiteral("Start cFTP:Disconnect"), QStringLiteral("Finish cFTP:Disconnect"),
                               QStringLiteral("Start cFTP:Disconnect"), QStringLiteral("Finish cFTP:Disconnect")}));
}

// What each failure reads as in a log: the server's reply, the connection's trouble, the client's own.
TEST_F(FtpClientTest, FailuresAreDescribedInWords)
{
    startServer();
    cFTP ftp;
    EXPECT_EQ(ftp.LastErrorDescription(), "");
    EXPECT_FALSE(ftp.DeleteFile(QStringLiteral("top.txt")));
    EXPECT_EQ(ftp.LastErrorDescription(), "Not connected to an FTP server");
    EXPECT_FALSE(ftp.Connect(host(), 0, kUser, QStringLiteral("wrong"), true));
    // Only the code in front is compared, as the words after it are the server's own.
    EXPECT_TRUE(ftp.LastErrorDescription().startsWith("530 ")) << ftp.LastErrorDescription().toStdString();
    ASSERT_TRUE(connect(ftp));
    // A successful Connect clears the failure of the attempt before it.
    EXPECT_EQ(ftp.LastErrorDescription(), "");
    EXPECT_FALSE(ftp.DeleteFile(QStringLiteral("/news/not-there.txt")));
    EXPECT_EQ(ftp.LastError(), 550);
    EXPECT_TRUE(ftp.LastErrorDescription().startsWith("550 ")) << ftp.LastErrorDescription().toStdString();
    EXPECT_TRUE(ftp.Disconnect());
    // TearDown looks only for the right password, so the mistyped one is checked here.
    EXPECT_FALSE(logText().contains("wrong"));

    const QString gone = host();
    m_server.reset();
    EXPECT_FALSE(ftp.Connect(gone, 0, kUser, kPassword, true));
    EXPECT_EQ(ftp.LastError(), cFTP::kTransportError + CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(ftp.LastErrorDescription().isEmpty());
    // The description must be words and not the bare number, which LastError already gives.
    EXPECT_FALSE(ftp.LastErrorDescription().contains(QString::number(ftp.LastError())));
}

// A server gone while connected: the logout cannot reach it, and the client says so.
TEST_F(FtpClientTest, DisconnectFromAServerThatWentAwayReportsIt)
{
    startServer();
    cFTP ftp;
    ASSERT_TRUE(connect(ftp));
    // A listing first, so the connection has been in real use when the server goes away.
    ASSERT_TRUE(ftp.List(QStringLiteral("/news")));
    m_server.reset();
    // Reports the failed logout but drops the connection all the same: IsConnected is false
    // afterwards, and the next Disconnect succeeds because there is nothing left to log out of.
    EXPECT_FALSE(ftp.Disconnect());
    EXPECT_EQ(ftp.LastError(), cFTP::kConnectionClosed);
    EXPECT_EQ(ftp.LastErrorDescription(), "The server had closed the connection");
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_TRUE(ftp.Disconnect()) << "nothing left to log out of";
}

// Listings read the same from a server with machine listings and from one with only LIST.
class FtpClientListingTest : public FtpClientTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FtpClientListingTest, ListsFilesFoldersAndTheirTimes)
{
    startServer(GetParam());
    // A large file (sparse, so it costs no disk) shows that sizes are 64-bit.
    {
        QFile big(remote(QStringLiteral("news/big.wav")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 5 GiB is 5368709120, above the 4294967296 that 32 bits can count, so a shortened size
        // would show as 1 GiB. The time is set after this step, since resizing changes it.
        ASSERT_TRUE(big.resize(5LL * 1024 * 1024 * 1024));
        ASSERT_TRUE(big.setFileTime(recentTime(), QFileDevice::FileModificationTime));
    }
    cFTP ftp;
    // Before the first listing the count is 0, and asking for an item gives an empty one instead
    // of reading past the end.
    EXPECT_EQ(ftp.ListCount(), 0);
    EXPECT_EQ(ftp.ListItem(0).cFileName, QString());
    ASSERT_TRUE(connect(ftp));

    ASSERT_TRUE(ftp.List(QStringLiteral("/news")));
    // A listing that was read to its end leaves kNoMoreFiles and not 0, so success has to be taken
    // from the return value of List.
    EXPECT_EQ(ftp.LastError(), cFTP::kNoMoreFiles);
    struct Expected
    {
        const char *name;
        bool folder;
        qint64 size;
    };
    const Expected expected[] = {
        {"a.txt", false, 5}, {"b.TXT", false, 6}, {"big.wav", false, 5LL * 1024 * 1024 * 1024},
        {"empty", true, 0}, {"sub", true, 0},
    };
    ASSERT_EQ(ftp.ListCount(), 5);
    const qint64 fileTime = FtpListing::fileTimeOf(recentTime());
    for (const Expected &row : expected) {
        SCOPED_TRACE(row.name);
        FtpFindData found;
        // Looks the entry up by name, because the order is up to the server. If none matches,
        // found keeps its empty name and the first check below fails.
        for (qint32 index = 0; index < ftp.ListCount(); ++index) {
            if (ftp.ListItem(index).cFileName == QLatin1String(row.name))
                found = ftp.ListItem(index);
        }
        EXPECT_EQ(found.cFileName, QLatin1String(row.name));
        EXPECT_EQ(found.isDirectory(), row.folder);
        EXPECT_EQ(found.dwFileAttributes, row.folder ? 16u : 128u);
        // Only files have their time set by the test. A folder's time moves whenever something is
        // created in it, so it is not compared.
        if (!row.folder) {
            EXPECT_EQ(found.nFileSize, row.size);
            EXPECT_EQ(found.ftLastWriteTime, fileTime);
        }
    }
    // An index on either side of the range gives an empty item, just as in an empty listing.
    EXPECT_EQ(ftp.ListItem(-1).dwFileAttributes, 0u);
    EXPECT_EQ(ftp.ListItem(ftp.ListCount()).cFileName, QString());

    struct Case
    {
        const char *path;
        bool found;
        // A List that finds nothing keeps the previous listing, so a row's names can come from an
        // earlier row and the order of the rows matters.
        QStringList names;  // of the listing in place afterwards, sorted
        qint32 lastError;
    };
    // The pattern *.txt also finds b.TXT, so matching ignores case. The row for a.txt leaves one
    // name, which the next two rows still see, because an empty folder and a pattern without a
    // match return false and replace nothing. The empty path lists the current folder, still the
    // root here, as List does not move it.
    const Case cases[] = {
        {"/news/*.txt", true, {"a.txt", "b.TXT"}, cFTP::kNoMoreFiles},
        {"/news/a.txt", true, {"a.txt"}, cFTP::kNoMoreFiles},
        {"/news/empty", false, {"a.txt"}, cFTP::kNoMoreFiles},
        {"/news/*.doc", false, {"a.txt"}, cFTP::kNoMoreFiles},
        {"", true, {"news", "top.txt"}, cFTP::kNoMoreFiles},
        {"/news/sub/*.*", true, {"deep.txt"}, cFTP::kNoMoreFiles},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(ftp.List(QString::fromLatin1(row.path)), row.found);
        EXPECT_EQ(ftp.LastError(), row.lastError);
        QStringList names;
        for (qint32 index = 0; index < ftp.ListCount(); ++index)
            names << ftp.ListItem(index).cFileName;
        // Servers may send entries in any order, so the names are sorted before they are compared.
        names.sort();
        EXPECT_EQ(names, row.names);
    }
    EXPECT_FALSE(ftp.List(QStringLiteral("/missing")));
    // The server refuses the same missing folder with a different code depending on the listing
    // command, 501 for the machine listing and 550 for LIST. Callers should not rely on one of
    // them.
    EXPECT_EQ(ftp.LastError(), GetParam() ? 501 : 550) << "the server's refusal of the missing folder";
    // The one entry is deep.txt, from the last row of the table.
    EXPECT_EQ(ftp.ListCount(), 1) << "a failed listing leaves the one read before";
}

// Runs the test once with machine listings and once with only LIST.
INSTANTIATE_TEST_SUITE_P(FtpClientListings, FtpClientListingTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // This becomes part of the test's name, for which googletest accepts
                             // only letters, digits and underscores, and each must be unique.
                             return info.param ? "MachineListing" : "UnixListing";
                         });

TEST_F(FtpClientTest, CurrentFolderPersistsBetweenCalls)
{
    startServer();
    cFTP ftp;
    ASSERT_TRUE(connect(ftp));
    QString folder;
    qint32 length = 0;
    ASSERT_TRUE(ftp.GetRemoteDirectory(folder, length));
    EXPECT_EQ(folder, QStringLiteral("/"));

    struct Case
    {
        const char *change;
        bool ok;
        const char *after;
        qint32 lastError;
    };
    // The rows share one connection, and each starts where the one before ended: news leads to
    // /news, sub to /news/sub, and .. back to /news. A refused change, to a missing folder or to a
    // file, leaves the folder as it was. The slash at the end of /news/ is not kept in the answer.
    const Case cases[] = {
        {"news", true, "/news", 0},
        {"sub", true, "/news/sub", 0},
        {"..", true, "/news", 0},
        {"/nope", false, "/news", 550},
        {"a.txt", false, "/news", 550},
        {"/", true, "/", 0},
        {"/news/", true, "/news", 0},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.change);
        EXPECT_EQ(ftp.SetRemoteDirectory(QString::fromLatin1(row.change)), row.ok);
        EXPECT_EQ(ftp.LastError(), row.lastError);
        ASSERT_TRUE(ftp.GetRemoteDirectory(folder, length));
        EXPECT_EQ(folder, QString::fromLatin1(row.after));
        // The length comes back beside the text and must agree with it after a failed change too.
        EXPECT_EQ(length, folder.size());
    }
    // Names without a leading "/" are taken from the current folder.
    ASSERT_TRUE(ftp.List(QString()));
    // The last row left the client in /news, so the empty path lists its four entries and not the
    // two of the root.
    EXPECT_EQ(ftp.ListCount(), 4);
    EXPECT_TRUE(ftp.CreateDirectory(QStringLiteral("made")));
    EXPECT_TRUE(QFileInfo(remote(QStringLiteral("news/made"))).isDir());
    // The second attempt fails because the folder now exists, and the server's 550 is passed on.
    EXPECT_FALSE(ftp.CreateDirectory(QStringLiteral("made")));
    EXPECT_EQ(ftp.LastError(), 550);
}

TEST_F(FtpClientTest, DownloadGoesThroughTheRootAndWritesOnlyWholeFiles)
{
    startServer();
    cFTP ftp;
    ASSERT_TRUE(connect(ftp));
    // An older local file, so the rows can show when it is replaced and when it has to stay.
    ASSERT_TRUE(testsupport::writeFile(local(QStringLiteral("kept.txt")), "old"));

    struct Case
    {
        const char *name;
        QString remoteName;
        QString localName;
        bool failIfExists;
        bool ok;
        qint32 lastError;
        QByteArray localBytes;  // afterwards
        const char *folderAfter;
    };
    // The rows build on each other: kept.txt turns from "old" into "bravo!" in the third, and the
    // two failures after it must leave that text alone. Remote names count from the root even
    // without a leading slash: top.txt is found although the row before ended in /news. When the
    // folder is missing, the client stays in the root and no local file appears.
    const Case cases[] = {
        {"file in a folder", QStringLiteral("/news/a.txt"), QStringLiteral("a.txt"), false, true, 0, "alpha", "/news"},
        {"file of the root", QStringLiteral("top.txt"), QStringLiteral("top.txt"), false, true, 0, "top", "/"},
        {"replaces a local file", QStringLiteral("news/b.TXT"), QStringLiteral("kept.txt"), false, true, 0, "bravo!", "/news"},
        {"refuses to replace", QStringLiteral("/top.txt"), QStringLiteral("kept.txt"), true, false, cFTP::kFileExists,
         "bravo!", "/"},
        {"missing remote file", QStringLiteral("/news/none.txt"), QStringLiteral("kept.txt"), false, false, 550, "bravo!",
         "/news"},
        {"missing remote folder", QStringLiteral("/nope/x.txt"), QStringLiteral("x.txt"), false, false, 550, QByteArray(),
         "/"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ftp.DownloadFile(row.remoteName, local(row.localName), row.failIfExists), row.ok);
        EXPECT_EQ(ftp.LastError(), row.lastError);
        EXPECT_EQ(testsupport::readFile(local(row.localName)), row.localBytes);
        QString folder;
        qint32 length = 0;
        ftp.GetRemoteDirectory(folder, length);
        EXPECT_EQ(folder, QString::fromLatin1(row.folderAfter)) << "a download leaves the folder it went to";
    }
    // The three are a.txt, top.txt and kept.txt. Hidden files are counted as well, so a temporary
    // file left behind under a hidden name would show.
    EXPECT_EQ(QDir(m_local).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no partial file is left";
    // A download first goes to the root and then to the file's folder, which is why its names do
    // not depend on the current folder.
    EXPECT_TRUE(logHasInOrder({QStringLiteral("Start cFTP:DownloadFile"), QStringLiteral("SetRemoteDirectory to '/'"),
                               QStringLiteral("SetRemoteDirectory to '/news/'"), QStringLiteral("FTPGetFile Result: True"),
                               QStringLiteral("Finish cFTP:DownloadFile")}));
    // A missing folder ends the call before any transfer is tried. A missing file gets as far as
    // the transfer, so its log shows a False result and then the usual finish.
    EXPECT_TRUE(logHasInOrder({QStringLiteral("SetRemoteDirectory to '/nope/'"),
                               QStringLiteral("Exit cFTP:DownloadFile - Failed to Set Remote Directory")}));
    EXPECT_TRUE(logHasInOrder({QStringLiteral("FTPGetFile Result: False"), QStringLiteral("Finish cFTP:DownloadFile")}));

    ftp.Disconnect();
    EXPECT_FALSE(ftp.DownloadFile(QStringLiteral("/top.txt"), local(QStringLiteral("late.txt")), false));
    EXPECT_TRUE(logHasInOrder({QStringLiteral("Exit cFTP:DownloadFile - No Session Handle")}));
}

// A download past the size limit fails whole, in either transfer type, and keeps nothing; one at the
// limit comes, and without a limit any size does.
TEST_F(FtpClientTest, DownloadsLargerThanTheLimitKeepNothing)
{
    startServer();
    // One file exactly at the limit and one a single byte over it. Neither holds line ends, so an
    // ASCII transfer has nothing to convert and the sizes hold for both types.
    ASSERT_TRUE(testsupport::writeFile(remote(QStringLiteral("limit/at.bin")), QByteArray(1000, 'a')));
    ASSERT_TRUE(testsupport::writeFile(remote(QStringLiteral("limit/over.bin")), QByteArray(1001, 'o')));
    cFTP ftp;
    ASSERT_TRUE(connect(ftp));
    // The limit belongs to the client and applies to each download that follows, until it is set
    // again.
    ftp.SetMaxDownloadBytes(1000);
    for (const qint32 type : {cFTP::FTP_TRANSFER_TYPE_BINARY, cFTP::FTP_TRANSFER_TYPE_ASCII}) {
        SCOPED_TRACE(type);
        // The file that is too large comes first, so the download after it also shows that the
        // connection still works once a transfer has been cut off.
        EXPECT_FALSE(ftp.DownloadFile(QStringLiteral("/limit/over.bin"), local(QStringLiteral("over.bin")), false, 0, type));
        EXPECT_EQ(ftp.LastError(), cFTP::kFileTooLarge);
        EXPECT_TRUE(ftp.DownloadFile(QStringLiteral("/limit/at.bin"), local(QStringLiteral("at.bin")), false, 0, type));
        EXPECT_EQ(testsupport::readFile(local(QStringLiteral("at.bin"))).size(), 1000);
    }
    EXPECT_EQ(QDir(m_local).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("at.bin")})
        << "no partial file is left";
    EXPECT_TRUE(logHasInOrder({QStringLiteral("The file is larger than the download limit of 1000 bytes"),
                               QStringLiteral("FTPGetFile Result: False")}));

    // 0 switches the limit off, and the same file of 1001 bytes that failed above now arrives.
    ftp.SetMaxDownloadBytes(0);
    EXPECT_TRUE(ftp.DownloadFile(QStringLiteral("/limit/over.bin"), local(QStringLiteral("over.bin")), false));
    EXPECT_EQ(testsupport::readFile(local(QStringLiteral("over.bin"))).size(), 1001);
}

TEST_F(FtpClientTest, UploadSizeAndDeletion)
{
    startServer();
    cFTP ftp;
    ASSERT_TRUE(connect(ftp));
    QByteArray bytes(100000, '\0');
    // 7 is odd, so the pattern runs through all 256 byte values before it repeats. It holds zeros,
    // carriage returns and line feeds, and any conversion on the way would change the file.
    for (int index = 0; index < bytes.size(); ++index)
        bytes[index] = char(index * 7);
    ASSERT_TRUE(testsupport::writeFile(local(QStringLiteral("up.bin")), bytes));

    // UploadFile takes its remote name from the current folder, so up.bin ends up in /news.
    // DownloadFile, in contrast, starts from the root.
    ASSERT_TRUE(ftp.SetRemoteDirectory(QStringLiteral("news")));
    EXPECT_TRUE(ftp.UploadFile(local(QStringLiteral("up.bin")), QStringLiteral("up.bin")));
    EXPECT_EQ(testsupport::readFile(remote(QStringLiteral("news/up.bin"))), bytes);
    EXPECT_FALSE(ftp.UploadFile(local(QStringLiteral("absent.bin")), QStringLiteral("absent.bin")));
    // The local file cannot be opened, which is reported with the client's own code and not with a
    // server reply.
    EXPECT_EQ(ftp.LastError(), cFTP::kCannotReadLocal);

    qint64 size = 0;
    EXPECT_TRUE(ftp.GetRemoteFileSize(QStringLiteral("up.bin"), size));
    EXPECT_EQ(size, bytes.size());
    {
        QFile big(remote(QStringLiteral("big.wav")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 6 GiB does not fit in 32 bits, so the size query is shown to be 64-bit apart from the
        // listing.
        ASSERT_TRUE(big.resize(6LL * 1024 * 1024 * 1024));
    }
    // The leading slash reaches the root while the client is still in /news.
    EXPECT_TRUE(ftp.GetRemoteFileSize(QStringLiteral("/big.wav"), size));
    EXPECT_EQ(size, 6LL * 1024 * 1024 * 1024);
    EXPECT_FALSE(ftp.GetRemoteFileSize(QStringLiteral("none.bin"), size));
    EXPECT_EQ(ftp.LastError(), 550);

    struct Case
    {
        const char *name;
        QString filename;
        QString path;
        bool ok;
        qint32 lastError;
        QString goneFile;  // below the server's root
    };
    // Without a path the file is taken from the current folder, and with one that starts with a
    // slash from there. A path without that slash means the root: top.txt with the path news
    // deletes /top.txt, not /news/top.txt. The third row repeats the second and gets 550, since
    // the file is already gone.
    const Case cases[] = {
        {"from the current folder", QStringLiteral("up.bin"), QString(), true, 0, QStringLiteral("news/up.bin")},
        {"a path with a folder", QStringLiteral("a.txt"), QStringLiteral("/news"), true, 0, QStringLiteral("news/a.txt")},
        {"already gone", QStringLiteral("a.txt"), QStringLiteral("/news"), false, 550, QString()},
        {"a path without / means the root", QStringLiteral("top.txt"), QStringLiteral("news"), true, 0,
         QStringLiteral("top.txt")},
        {"a path that does not exist", QStringLiteral("b.TXT"), QStringLiteral("/nope"), false, 550, QString()},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ftp.DeleteFile(row.filename, row.path), row.ok);
        EXPECT_EQ(ftp.LastError(), row.lastError);
        // The failing rows name no file, as there is nothing that should have disappeared.
        if (!row.goneFile.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(remote(row.goneFile)));
        }
    }
    // The last row asked for b.TXT in a folder that does not exist. The file of that name in /news
    // must survive, so a failed change of folder may not fall back to another one.
    EXPECT_TRUE(QFileInfo::exists(remote(QStringLiteral("news/b.TXT"))));

    EXPECT_FALSE(ftp.DeleteDirectory(QStringLiteral("/news/sub"))) << "a folder that holds files stays";
    EXPECT_EQ(ftp.LastError(), 550);
    EXPECT_TRUE(ftp.DeleteDirectory(QStringLiteral("/news/empty")));
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("news/empty"))));
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("rootdir")));
    EXPECT_TRUE(ftp.DeleteDirectory(QStringLiteral("rootdir")));
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("rootdir"))));
}

TEST_F(FtpClientTest, ActiveTransfersWorkToo)
{
    startServer();
    cFTP ftp;
    // In active mode the server opens the data connection back to the client. The listing and the
    // download each need one, so both are tried.
    ASSERT_TRUE(connect(ftp, false));
    EXPECT_TRUE(ftp.List(QStringLiteral("/news")));
    EXPECT_EQ(ftp.ListCount(), 4);
    EXPECT_TRUE(ftp.DownloadFile(QStringLiteral("/news/a.txt"), local(QStringLiteral("a.txt")), false));
    EXPECT_EQ(testsupport::readFile(local(QStringLiteral("a.txt"))), QByteArray("alpha"));
}

} // namespace
