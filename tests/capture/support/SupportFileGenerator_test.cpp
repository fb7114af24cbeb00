// The support file generator: what the archive holds (and what it never holds), and the upload to the
// support service with the results the window acts on.
#include "platform/secrets/PasswordProtection.h"
#include "capture/support/SupportFileGenerator.h"
#include "platform/registry/Registry.h"
#include "tests/capture/support/SupportTestSupport.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using platform::Hive;
using platform::Registry;

namespace {

using supporttest::kSupportKey;

class SupportFileGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeScratchFolder("support");
        supporttest::saveDetails(QStringLiteral("Ann Editor"), QStringLiteral("ann@example.org"));
    }

    // A made support file of the generator's, read back.
    std::map<QString, QByteArray> make()
    {
        EXPECT_EQ(generator.Generate(true), 0);
        return supporttest::readArchive(generator.GeneratedFile());
    }

    QString folder;
    SupportFileGenerator generator;
};

TEST_F(SupportFileGeneratorTest, ArchiveHoldsManifestRegistryAndEachFileOnceWithoutPasswords)
{
    const QString protectedForm = ProtectPassword(QStringLiteral("secret-protected")).value_or(QString());
    ASSERT_FALSE(protectedForm.isEmpty());
    Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor\\Capture", "SMTPPassword", "secret-smtp");
    Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor\\Capture", "Server", "mail.example.org");
    Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor\\Capture\\Database", "Connection",
                        "Provider=PostgreSQL;Data Source=db;User ID=news;Password=secret-connection;");
    Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor\\Capture\\Database", "Remote", protectedForm);
    Registry::writeText(Hive::Machine, "SOFTWARE\\Other", "Kept", "not ours");
    const QString ini = folder + "/Source01.ini";
    ASSERT_TRUE(testsupport::writeFile(ini, "[FTP]\r\nHost=ftp.example.org\r\nftppassword=secret-ini\r\nStored="
                                                + protectedForm.toUtf8() + "\r\n"));
    const QString log = folder + "/engine.log";
    ASSERT_TRUE(testsupport::writeFile(log, "log line\n"));
    QDir().mkpath(folder + "/sub");

    generator.Title = QStringLiteral("Zephra News Capture QX v1.0.0 Support File for Test Radio");
    generator.SupportID = QStringLiteral("[QNR1234]");
    generator.Reason = QStringLiteral("The wire stopped at noon");
    generator.AddRegistryKey(SupportFileGenerator::kRootLocalMachine, "SOFTWARE\\Quensor");
    generator.AddFile(ini);
    generator.AddFile(folder + "/sub/../Source01.ini");
    generator.AddFile(log);
    EXPECT_EQ(generator.Files().size(), 2);
    QSignalSpy started(&generator, &SupportFileGenerator::CreateStarted);
    QSignalSpy finished(&generator, &SupportFileGenerator::CreateFinished);

    const std::map<QString, QByteArray> entries = make();
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    QStringList names;
    for (const auto &[name, bytes] : entries)
        names << name;
    EXPECT_EQ(names, (QStringList{"files/Source01.ini", "files/engine.log", "manifest.txt", "registry.reg"}));

    const QString manifest = QString::fromUtf8(entries.at("manifest.txt"));
    for (const QString &part : {QString("Zephra News Capture QX v1.0.0 Support File for Test Radio"), QString("[QNR1234]"),
                                QString("The wire stopped at noon"), QString("Ann Editor"), QString("ann@example.org"),
                                QString("files/Source01.ini <- " + ini), QString("files/engine.log <- " + log)})
        EXPECT_TRUE(manifest.contains(part)) << part.toStdString();

    const QString registry = QString::fromUtf8(entries.at("registry.reg"));
    EXPECT_TRUE(registry.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quensor\\Capture\\Database]"));
    EXPECT_TRUE(registry.contains("\"Server\"=\"mail.example.org\""));
    EXPECT_TRUE(registry.contains("\"SMTPPassword\"=\"(removed)\""));
    EXPECT_TRUE(registry.contains("User ID=news;Password=(removed);"));
    EXPECT_TRUE(registry.contains("\"Remote\"=\"(removed)\""));
    EXPECT_FALSE(registry.contains("not ours"));
    const QString copiedIni = QString::fromUtf8(entries.at("files/Source01.ini"));
    EXPECT_TRUE(copiedIni.contains("Host=ftp.example.org\r\n"));
    EXPECT_TRUE(copiedIni.contains("ftppassword=(removed)\r\n"));
    EXPECT_TRUE(copiedIni.contains("Stored=(removed)\r\n"));
    const QByteArray protectedBytes = protectedForm.toUtf8();
    for (const auto &[name, bytes] : entries)
        for (const QByteArray &secret : {QByteArray("secret-"), protectedBytes})
            EXPECT_FALSE(bytes.contains(secret)) << name.toStdString() << " holds " << secret.toStdString();

    // The end of the run takes the made file with it.
    const QString made = generator.GeneratedFile();
    generator.Finish();
    EXPECT_FALSE(QFileInfo::exists(made));
}

// One planted secret of each kind, in the registry, an INI file, a log and a file of another kind: none
// reaches the archive, and what is not secret stays.
TEST_F(SupportFileGeneratorTest, PlantedSecretsOfEveryKindStayOut)
{
    struct Case
    {
        const char *name;     // a value name (registry and INI), or empty for a line of text
        const char *planted;  // the text planted; it holds "planted"
        const char *kept;     // what the copy must still show
    };
    const Case cases[] = {
        {"SMTPPwd", "planted-1", "SMTPPwd=(removed)"},
        {"Passwd", "planted-2", "Passwd=(removed)"},
        {"Secret", "planted-3", "Secret=(removed)"},
        {"ConsumerSecret", "planted-4", "ConsumerSecret=(removed)"},
        {"AccessToken", "planted-5", "AccessToken=(removed)"},
        {"token", "planted-6", "token=(removed)"},
        {"FTPPASSWORD", "planted-7", "FTPPASSWORD=(removed)"},
        {"Connection", "Provider=PostgreSQL;Data Source=db;Pwd=planted-8;", "Data Source=db;Pwd=(removed);"},
        {"Feed", "http://reader:planted-9@feeds.example/rss", "http://(removed)@feeds.example/rss"},
        {"", "Connecting to ftp://user:planted-10@ftp.example/news", "ftp://(removed)@ftp.example/news"},
        {"", "Login http://planted-11@127.0.0.1:8080/x", "http://(removed)@127.0.0.1:8080/x"},
        {"", "GET Type=FTP Password=\"planted 12\"", "GET Type=FTP Password=(removed)"},
    };
    QByteArray ini = "; settings\r\n[Source]\r\nHost=ftp.example.org\r\n";
    QByteArray log;
    for (const Case &row : cases) {
        if (*row.name) {
            Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor\\Capture", row.name, row.planted);
            ini += QByteArray(row.name) + "=" + row.planted + "\r\n";
        } else {
            log += QByteArray(row.planted) + "\n";
        }
    }
    ASSERT_TRUE(testsupport::writeFile(folder + "/Source02.ini", ini));
    ASSERT_TRUE(testsupport::writeFile(folder + "/capture.log", log));
    ASSERT_TRUE(testsupport::writeFile(folder + "/notes.txt", log + QByteArray("\xff\x00" "binary\x80", 9)));
    generator.Title = QStringLiteral("Support File");
    generator.SupportID = QStringLiteral("[QNR1]");
    generator.Reason = QStringLiteral("Secrets");
    generator.AddRegistryKey(SupportFileGenerator::kRootLocalMachine, "SOFTWARE\\Quensor");
    for (const char *file : {"/Source02.ini", "/capture.log", "/notes.txt"})
        generator.AddFile(folder + file);

    const std::map<QString, QByteArray> entries = make();
    ASSERT_EQ(entries.size(), 5u);
    for (const auto &[name, bytes] : entries)
        EXPECT_FALSE(bytes.contains("planted")) << name.toStdString() << ":\n" << bytes.toStdString();
    const QByteArray registry = entries.at("registry.reg");
    const QByteArray copiedIni = entries.at("files/Source02.ini");
    EXPECT_TRUE(copiedIni.startsWith("; settings\r\n[Source]\r\nHost=ftp.example.org\r\n"));
    EXPECT_TRUE(entries.at("files/notes.txt").endsWith(QByteArray("\xff\x00" "binary\x80", 9)));
    for (const Case &row : cases) {
        SCOPED_TRACE(row.planted);
        if (*row.name) {
            EXPECT_TRUE(copiedIni.contains(row.kept)) << copiedIni.toStdString();
            EXPECT_TRUE(registry.contains("\"" + QByteArray(row.name) + "\"=\"")) << registry.toStdString();
        } else {
            EXPECT_TRUE(entries.at("files/capture.log").contains(row.kept));
            EXPECT_TRUE(entries.at("files/notes.txt").contains(row.kept));
        }
    }
}

TEST_F(SupportFileGeneratorTest, IncompleteDetailsMakeNothingAndAWarningCanStopTheUpload)
{
    SupportPersonDetails person;
    person.EMail = QStringLiteral("not an address");
    person.Save();
    EXPECT_EQ(generator.Generate(true), 1);
    EXPECT_TRUE(generator.GeneratedFile().isEmpty());

    person.EMail = QStringLiteral("ann@example.org");
    person.Save();
    ASSERT_EQ(generator.Generate(true), 0);
    Registry::writeNumber(Hive::Machine, kSupportKey, "WarningSizeKB", 0);
    Registry::writeText(Hive::Machine, kSupportKey, "UploadAddress", "http://127.0.0.1:1/unused");
    QObject::connect(&generator, &SupportFileGenerator::Warning, [](qint32 code, bool &cancel) {
        cancel = code == SupportFileGenerator::kWarningLargeFile;
    });
    QSignalSpy sendStarted(&generator, &SupportFileGenerator::SendStarted);
    EXPECT_EQ(supporttest::uploadToEnd(generator, "0001", "Test Radio"), 5);
    EXPECT_EQ(sendStarted.count(), 0);
}

struct UploadCase
{
    const char *name;
    QString mail;
    QString address;   // "<service>" for the loopback service; "<held>" and "<dropped>" for one whose peer
                       // holds its answer for ever, or drops the request once its body is in
    bool cancelFromProgress;
    qint32 expected;
    int finishedSignals;
};

TEST_F(SupportFileGeneratorTest, UploadResults)
{
    const std::unique_ptr<testsupport::LoopbackServer> service = supporttest::startSupportService(folder);
    ASSERT_GT(service->port(), 0) << service->errors().toStdString();
    const QString serviceAddress = QString("http://127.0.0.1:%1/supportfiles").arg(service->port());
    supporttest::HoldingPeer holding;
    supporttest::HoldingPeer dropping;
    dropping.onHeld = [&dropping] { dropping.drop(); };
    ASSERT_GT(holding.port(), 0);
    ASSERT_GT(dropping.port(), 0);
    const std::unique_ptr<testsupport::LoopbackServer> held = supporttest::startSupportService(folder, holding.port());
    const std::unique_ptr<testsupport::LoopbackServer> dropped = supporttest::startSupportService(folder, dropping.port());
    ASSERT_GT(held->port(), 0) << held->errors().toStdString();
    ASSERT_GT(dropped->port(), 0) << dropped->errors().toStdString();
    const std::map<QString, QString> addresses{
        {"<service>", serviceAddress},
        {"<held>", QString("http://127.0.0.1:%1/supportfiles").arg(held->port())},
        {"<dropped>", QString("http://127.0.0.1:%1/supportfiles").arg(dropped->port())},
    };
    const std::vector<UploadCase> cases{
        {"sent", "ann@example.org", "<service>", false, 0, 1},
        {"no address set", "ann@example.org", "", false, 6, 0},
        {"not a web address", "ann@example.org", "ftp://127.0.0.1/x", false, 6, 0},
        {"invalid e-mail address", "bad-ann@example.org", "<service>", false, 9, 0},
        {"blocked e-mail address", "blocked-ann@example.org", "<service>", false, 13, 0},
        // The answer to a progress event comes from the event loop, while the service holds its own.
        {"cancelled from progress", "ann@example.org", "<held>", true, 5, 0},
        {"dropped by the service before it answered", "ann@example.org", "<dropped>", false, 1, 0},
        {"no connection", "ann@example.org", "http://127.0.0.1:1/supportfiles", false, 1, 0},
    };
    for (const UploadCase &row : cases) {
        SCOPED_TRACE(row.name);
        QFile::remove(folder + "/received.zip");
        SupportPersonDetails person;
        person.EMail = row.mail;
        person.Save();
        generator.SupportID = "[QNR77]";
        ASSERT_EQ(generator.Generate(true), 0);
        Registry::writeText(Hive::Machine, kSupportKey, "UploadAddress",
                            addresses.count(row.address) ? addresses.at(row.address) : row.address);
        SupportFileGenerator sender;   // a fresh object per row: its signals are this row's alone
        QSignalSpy finished(&generator, &SupportFileGenerator::SendFinished);
        const QMetaObject::Connection cancelling =
            QObject::connect(&generator, &SupportFileGenerator::SendProgress,
                             [&row](float, bool &cancel) { cancel = row.cancelFromProgress; });
        EXPECT_EQ(supporttest::uploadToEnd(generator, "0001", "Test Radio"), row.expected);
        EXPECT_FALSE(generator.Uploading());
        QObject::disconnect(cancelling);
        EXPECT_EQ(finished.count(), row.finishedSignals);
        if (row.expected == 0) {
            EXPECT_EQ(supporttest::readArchive(folder + "/received.zip").count("manifest.txt"), 1u);
            const QString headers = QString::fromUtf8(testsupport::readFile(folder + "/headers.txt"));
            EXPECT_TRUE(headers.contains("X-Support-ID: [QNR77]"));
            EXPECT_TRUE(headers.contains("X-Customer-Name: Test Radio"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(folder + "/received.zip"));
        }
    }
}

} // namespace
