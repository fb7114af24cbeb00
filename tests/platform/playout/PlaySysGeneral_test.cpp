/*
 * Checks how the playout system finds its folders and databases, from registry values or from
 * defaults below the home folder, and that connection passwords do not show up in the registry
 * file or in an error. The tests write values under one machine key, then question a
 * PlaySysGeneral or work its file-locations window from a timer, and compare the answers with the
 * registry and the raw hive file. That key is shared state, so the order of writing and reading
 * matters within a test.
 */
#include "platform/playout/PlaySysGeneral.h"

#include "platform/playout/IPlaySysCallback.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutDatabase.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/registry/Registry.h"
#include "platform/secrets/PasswordProtection.h"
#include "platform/sql/DbConnectText.h"
#include "platform/sql/DbConnection.h"

#include "ScratchDatabase.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include <functional>

using platform::Hive;
using platform::Registry;

namespace {

const QString kKey = "SOFTWARE\\Quensor\\Playout";

// Flattens each logged action into one text, with application, reference, action, notes and
// success divided by slashes, so a whole log can be compared as a list of strings.
class ActionListener : public IPlaySysCallback
{
public:
    void LogAction(qint32 ApplicationID, qint32 ActionReference, const QString &Action, const QString &Notes,
                   qint32 Success) override
    {
        actions << QString("%1/%2/%3/%4/%5").arg(ApplicationID).arg(ActionReference).arg(Action, Notes).arg(Success);
    }
    void LogItemEndingChanged(qint32, const QString &) override {}

    QStringList actions;
};

// Reads the hive file's raw bytes, so a search sees what is really on disk and not what the
// registry functions make of it. A file that cannot be opened gives an empty array.
QByteArray machineHive()
{
    QFile file(Registry::hiveFile(Hive::Machine));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens the file-locations window and hands it to answer once it runs (answer closes it); what the
// window returned.
bool answerFileLocations(PlaySysGeneral &general, const std::function<void(QDialog &)> &answer)
{
    bool answered = false;
    // DisplayFileLocations does not return until its window closes, so the answer has to be queued
    // beforehand. The zero timer fires in the window's own event loop, when the window is the
    // active modal widget.
    QTimer::singleShot(0, [&] {
        auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!window)
            return;
        answered = true;
        answer(*window);
    });
    const bool stored = general.DisplayFileLocations(nullptr, 0);
    // Catches the case in which no window came up; without this check the caller's expectations
    // inside answer would be skipped unnoticed.
    EXPECT_TRUE(answered);
    return stored;
}

} // namespace

TEST(PlaySysGeneral, LocationsHaveDefaultsBelowTheHomeAndComeFromTheRegistry)
{
    PlaySysGeneral general;
    const QString home = testsupport::homeDir();
    // The defaults have to be checked before the values are written below. The same object then
    // returns the new values, so a location is looked up on each call and not remembered from the
    // first one.
    EXPECT_EQ(general.GetLocation(8), "Provider=SQLite;Data Source=" + home + "/News");
    EXPECT_EQ(general.GetLocation(11), home + "/News");
    EXPECT_EQ(general.GetLocation(3), "");
    EXPECT_EQ(general.MediaFolder(), home + "/Playout/Media");

    ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, "NewsDataLocation", "/srv/news"));
    // Location 15 is stored under a name made with its number, while location 11 has a name of its
    // own.
    ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, "Location15", "/srv/users"));
    ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, "MediaFolder", "/srv/media"));
    EXPECT_EQ(general.GetLocation(11), "/srv/news");
    EXPECT_EQ(general.GetLocation(15), "/srv/users");
    EXPECT_EQ(general.MediaFolder(), "/srv/media");
    EXPECT_EQ(general.GetPlaySysAudio()->GetCartFilePath("9001"), "/srv/media/9001.wav");
    // Zero is no valid cart number, so it gets an empty path and not a file named 0.wav.
    EXPECT_EQ(general.GetPlaySysAudio()->GetCartFilePath("0"), "");
}

TEST(PlaySysGeneral, DefaultDatabaseIsAFileBelowTheHome)
{
    PlaySysGeneral general;
    EXPECT_FALSE(general.IsConnected());
    EXPECT_EQ(general.GetPlayoutDatabase(), nullptr);
    EXPECT_FALSE(general.ConnectToDatabase(""));

    ASSERT_TRUE(general.ConnectToDatabase(PlaySysGeneral::DefaultDatabaseName())) << general.LastError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(testsupport::homeDir() + "/Playout/Playout.sqlite"));
    EXPECT_EQ(general.DatabaseName(), "Playout");
    ASSERT_NE(general.GetPlayoutDatabase(), nullptr);
    EXPECT_TRUE(general.GetPlayoutDatabase()->Connection().isOpen());

    // A second connection to the same file finds its tables in place.
    PlaySysGeneral again;
    EXPECT_TRUE(again.ConnectToDatabase("Playout")) << again.LastError().toStdString();

    general.Disconnect();
    EXPECT_FALSE(general.IsConnected());
    EXPECT_EQ(general.DatabaseName(), "");
}

TEST(PlaySysGeneral, AServerDatabaseIsMadeWhenMissing)
{
    if (!testsupport::requirePostgres())
        return;
    const QString server = testsupport::postgresServerText();
    // Names compare without regard to case, as on the original server.
    const QString name = QString("Playout_Made_%1").arg(QCoreApplication::applicationPid());
    // The server's text is stored with its password protected; an older version's, in the clear, reads too.
    const std::optional<QString> protectedServer = ProtectConnectText(server);
    ASSERT_TRUE(protectedServer.has_value());
    ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, "DatabaseServer", *protectedServer));
    {
        PlaySysGeneral general;
        ASSERT_TRUE(general.ConnectToDatabase(name)) << general.LastError().toStdString();
        PlayoutMediaItem item;
        EXPECT_TRUE(general.GetPlaySysAudio()->SaveMediaItem(9001, item, PlaySysAudio::lkSave, -32767));
        ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, "DatabaseServer", server));
        PlaySysGeneral again;
        // The upper-case name has to lead to the database made above. Finding item 9001 in it
        // proves that no second, empty database was created.
        ASSERT_TRUE(again.ConnectToDatabase(name.toUpper())) << again.LastError().toStdString();
        EXPECT_NE(again.GetPlaySysAudio()->GetMediaItem("9001"), nullptr);
    }
    platform::DbConnection admin;
    // PostgreSQL cannot drop the database a session is connected to, so the clean-up goes through
    // the server's postgres database.
    ASSERT_TRUE(admin.open(server + ";Initial Catalog=postgres"));
    // A quoted name is case-sensitive in PostgreSQL, so the lower-case form in which the database
    // was made is needed here. FORCE ends sessions that are still open on it.
    EXPECT_TRUE(admin.executeNative("DROP DATABASE IF EXISTS \"" + name.toLower() + "\" WITH (FORCE)").has_value());
}

TEST(PlaySysGeneral, TheFileLocationsWindowStoresConnectionPasswordsProtected)
{
    // The semicolon and the quote are both special in a connection text. The password therefore
    // stands in quotes there, with its own quote doubled, and has to survive storing and reading
    // back.
    const QString password = QStringLiteral("pa;ss\"w0rd");
    const QString server = "Provider=PostgreSQL;Data Source=db1:5433;User ID=radio;Password=\"pa;ss\"\"w0rd\"";
    struct Case
    {
        const char *what;
        const char *value;     // the registry value and, after "txt", its field
        QString olderText;     // stored in the clear before the window opens ("": typed into the window)
    };
    const Case cases[] = {
        {"the news connection typed in", "NewsConnection", {}},
        {"the news connection of an older version", "NewsConnection", server + ";Initial Catalog=News"},
        {"the playout server typed in", "DatabaseServer", {}},
        {"the playout server of an older version", "DatabaseServer", server},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each value is used by two cases, so what the previous case stored has to go before the
        // window opens.
        Registry::deleteValue(Hive::Machine, kKey, c.value);
        const QString expected = c.olderText.isEmpty() ? server : c.olderText;
        PlaySysGeneral general;
        if (!c.olderText.isEmpty()) {
            ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, c.value, c.olderText));
            // Shows that the search does find a password stored in the clear, which gives meaning
            // to its absence further down. Just the part before the quote is searched for, because
            // the connection text doubles the quote.
            EXPECT_TRUE(machineHive().contains("pa;ss"));
            if (QLatin1String(c.value) == QLatin1String("NewsConnection"))
                EXPECT_EQ(general.GetLocation(PlaySysGeneral::lkNewsConnection), c.olderText);
        }
        // OK stores what was typed, or protects the older text as it stands.
        QString shown;
        EXPECT_TRUE(answerFileLocations(general, [&](QDialog &window) {
            auto *field = window.findChild<QLineEdit *>(QStringLiteral("txt") + c.value);
            shown = field->text();
            if (c.olderText.isEmpty())
                field->setText(server);
            window.accept();
        })) << general.LastError().toStdString();
        EXPECT_FALSE(shown.contains("pa;ss"));
        const QString stored = Registry::readText(Hive::Machine, kKey, c.value);
        EXPECT_FALSE(machineHive().contains("pa;ss"));
        EXPECT_FALSE(stored.contains(password));
        // Protection must lose nothing: reading the stored text back gives the complete
        // connection, password included.
        EXPECT_EQ(ReadStoredConnectText(stored).toStdString(), expected.toStdString());
        if (QLatin1String(c.value) == QLatin1String("NewsConnection"))
            EXPECT_EQ(general.GetLocation(PlaySysGeneral::lkNewsConnection).toStdString(), expected.toStdString());

        // Shown masked again; OK without an edit keeps the stored text as it is.
        EXPECT_TRUE(answerFileLocations(general, [&](QDialog &window) {
            shown = window.findChild<QLineEdit *>(QStringLiteral("txt") + c.value)->text();
            window.accept();
        }));
        EXPECT_EQ(shown.toStdString(), platform::DbConnectText::mask(expected).toStdString());
        // The field holds the masked text at this point. Storing that would replace the real
        // password with the mask, so an unedited field must leave the registry value exactly as it
        // was.
        EXPECT_EQ(Registry::readText(Hive::Machine, kKey, c.value).toStdString(), stored.toStdString());
    }
}

TEST(PlaySysGeneral, AConnectionWhosePasswordCannotBeProtectedIsNotStored)
{
    // No machine key can be made where its folder should be.
    const QString keys = QFileInfo(PasswordKeyFile()).absolutePath();
    // The folder has to go first, since a file cannot be written at a path that a folder occupies.
    QDir(keys).removeRecursively();
    ASSERT_TRUE(testsupport::writeFile(keys, "not a folder"));
    const QString older = "Provider=SQLite;Data Source=/srv/news";
    ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, "NewsConnection", older));
    PlaySysGeneral general;
    EXPECT_FALSE(answerFileLocations(general, [](QDialog &window) {
        window.findChild<QLineEdit *>("txtNewsConnection")
            ->setText("Provider=PostgreSQL;Data Source=db1;User ID=radio;Password=n0tst0red");
        window.accept();
    }));
    EXPECT_EQ(general.LastError().toStdString(),
              "The password of the news database connection could not be protected: the connection was not stored");
    // A refused connection leaves the earlier one in force, and the new password does not reach
    // the hive file in the clear either.
    EXPECT_EQ(Registry::readText(Hive::Machine, kKey, "NewsConnection").toStdString(), older.toStdString());
    EXPECT_FALSE(machineHive().contains("n0tst0red"));
    // Removes the blocking file so that later tests can make the key folder again.
    QFile::remove(keys);
}

TEST(PlaySysGeneral, ABadConnectionFailsWithoutShowingThePassword)
{
    PlaySysGeneral general;
    EXPECT_FALSE(general.ConnectWithText("Provider=Nothing;Data Source=x;Password=hidden1234;Initial Catalog=P"));
    EXPECT_FALSE(general.IsConnected());
    EXPECT_FALSE(general.LastError().isEmpty());
    // The connection text holds the password, so an error that quoted the text unmasked would
    // reveal it.
    EXPECT_FALSE(general.LastError().contains("hidden1234"));
}

TEST(PlaySysGeneral, StationAndListeners)
{
    PlaySysGeneral general;
    EXPECT_EQ(general.Station(), 0);
    EXPECT_TRUE(general.SelectStation("0"));
    EXPECT_TRUE(general.SelectStation("3"));
    EXPECT_FALSE(general.SelectStation("x"));
    EXPECT_FALSE(general.SelectStation("-1"));
    // Refused texts leave the selection alone: after "x" and "-1" the station is still 3.
    EXPECT_EQ(general.Station(), 3);

    ActionListener listener;
    general.AddCallback(&listener);
    general.AddCallback(&listener);
    general.LogAction(16, 0, "News Database Opened", "Station (News)", 1);
    general.RemoveCallback(&listener);
    general.LogAction(16, 1, "News Database Closed", "", 1);
    // One entry proves two things: adding the same listener twice registers it once, and after its
    // removal the second action no longer reaches it.
    EXPECT_EQ(listener.actions, QStringList({"16/0/News Database Opened/Station (News)/1"}));
    // Repeated calls return the same object, so listeners added through one pointer are known to
    // the other.
    EXPECT_EQ(general.GetPlaySysAudio(), general.GetPlaySysAudio());
}
