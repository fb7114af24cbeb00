#include "platform/playout/PlaySysGeneral.h"

#include "platform/playout/IPlaySysCallback.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlayoutDatabase.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "platform/registry/Registry.h"
#include "platform/sql/DbConnection.h"

#include "ScratchDatabase.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

using platform::Hive;
using platform::Registry;

namespace {

const QString kKey = "SOFTWARE\\Quensor\\Playout";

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

} // namespace

TEST(PlaySysGeneral, LocationsHaveDefaultsBelowTheHomeAndComeFromTheRegistry)
{
    PlaySysGeneral general;
    const QString home = testsupport::homeDir();
    EXPECT_EQ(general.GetLocation(8), "Provider=SQLite;Data Source=" + home + "/News");
    EXPECT_EQ(general.GetLocation(11), home + "/News");
    EXPECT_EQ(general.GetLocation(3), "");
    EXPECT_EQ(general.MediaFolder(), home + "/Playout/Media");

    ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, "NewsDataLocation", "/srv/news"));
    ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, "Location15", "/srv/users"));
    ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, "MediaFolder", "/srv/media"));
    EXPECT_EQ(general.GetLocation(11), "/srv/news");
    EXPECT_EQ(general.GetLocation(15), "/srv/users");
    EXPECT_EQ(general.MediaFolder(), "/srv/media");
    EXPECT_EQ(general.GetPlaySysAudio()->GetCartFilePath("9001"), "/srv/media/9001.wav");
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
    ASSERT_TRUE(Registry::writeText(Hive::Machine, kKey, "DatabaseServer", server));
    {
        PlaySysGeneral general;
        ASSERT_TRUE(general.ConnectToDatabase(name)) << general.LastError().toStdString();
        PlayoutMediaItem item;
        EXPECT_TRUE(general.GetPlaySysAudio()->SaveMediaItem(9001, item, PlaySysAudio::lkSave, -32767));
        PlaySysGeneral again;
        ASSERT_TRUE(again.ConnectToDatabase(name.toUpper())) << again.LastError().toStdString();
        EXPECT_NE(again.GetPlaySysAudio()->GetMediaItem("9001"), nullptr);
    }
    platform::DbConnection admin;
    ASSERT_TRUE(admin.open(server + ";Initial Catalog=postgres"));
    EXPECT_TRUE(admin.executeNative("DROP DATABASE IF EXISTS \"" + name.toLower() + "\" WITH (FORCE)").has_value());
}

TEST(PlaySysGeneral, ABadConnectionFailsWithoutShowingThePassword)
{
    PlaySysGeneral general;
    EXPECT_FALSE(general.ConnectWithText("Provider=Nothing;Data Source=x;Password=hidden1234;Initial Catalog=P"));
    EXPECT_FALSE(general.IsConnected());
    EXPECT_FALSE(general.LastError().isEmpty());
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
    EXPECT_EQ(general.Station(), 3);

    ActionListener listener;
    general.AddCallback(&listener);
    general.AddCallback(&listener);
    general.LogAction(16, 0, "News Database Opened", "Station (News)", 1);
    general.RemoveCallback(&listener);
    general.LogAction(16, 1, "News Database Closed", "", 1);
    EXPECT_EQ(listener.actions, QStringList({"16/0/News Database Opened/Station (News)/1"}));
    EXPECT_EQ(general.GetPlaySysAudio(), general.GetPlaySysAudio());
}
