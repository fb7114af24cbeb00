// The main window's menu bar: its items in order with their captions and enabled states, and what each
// command does on a loaded main window.
#include "FrameTestSupport.h"
#include "ScriptedPrompter.h"
#include "../../newsdb/NewsDbTestSupport.h"

#include "capture/frame/frmMediaBrowser.h"
#include "capture/frame/frmPad.h"
#include "common/ColourValue.h"
#include "newsdb/cNewsDB.h"
#include "EventWait.h"
#include "platform/registry/Registry.h"
#include "platform/secrets/PasswordProtection.h"
#include "platform/sql/DbConnection.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QUrl>

namespace {

using frametest::LoadedMainTest;
using frametest::ModalAnswerer;
using platform::Hive;
using platform::Registry;

// Records the addresses that the desktop is asked to open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    OpenedUrls()
    {
        for (const char *scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~OpenedUrls() override
    {
        for (const char *scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

// A menu's items as captions, "-" for a separator.
QStringList itemsOf(QMenu *menu)
{
    QStringList items;
    for (QAction *action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

using MainMenusTest = LoadedMainTest;

TEST_F(MainMenusTest, MenusHoldTheirItemsInOrder)
{
    struct MenuCase
    {
        QString caption;
        QStringList items;
    };
    const MenuCase menus[] = {
        {"&File", {"&Add Source", "&Remove Source", "-", "Display Cart &Browser", "-", "Change News &Database", "-", "E&xit"}},
        {"&Tools", {"Perform Housekeeping", "-", "Check Twitter && RSS Now"}},
        {"Settin&gs",
         {"&News Database Settings", "Contacts and Users D&irectory Settings", "-", "Zephra &File Locations", "-",
          "&Capture Program Settings", "-", "Twitter and RSS Settings"}},
        {"&Help", {"&Help", "-", "Create Support File", "-", "&Version History", "-", "&About Zephra News Capture QX"}},
    };
    const QList<QAction *> bar = main->menuBar()->actions();
    ASSERT_EQ(bar.size(), qsizetype(std::size(menus)));
    for (qsizetype i = 0; i < bar.size(); ++i) {
        EXPECT_EQ(bar[i]->text(), menus[i].caption);
        EXPECT_EQ(itemsOf(bar[i]->menu()), menus[i].items) << menus[i].caption.toStdString();
    }
}

TEST_F(MainMenusTest, AnOpenDatabaseEnablesItsCommands)
{
    for (QAction *action : {main->mnuFile, main->mnuDatabaseSettings, main->mnuCheckTwitterRSS, main->mnuTwitterRSSSettings,
                            main->mnuHousekeeping, main->mnuCartBrowser, main->mnuChangeDatabase})
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    // The support file window is handed in by the program; without it the command is not offered.
    EXPECT_FALSE(main->mnuCreateSupportFile->isEnabled());
}

TEST_F(MainMenusTest, CreateSupportFileOpensTheWindowHandedIn)
{
    QWidget *openedFor = nullptr;
    main->SetSupportFileOpener([&openedFor](QWidget *owner) { openedFor = owner; });
    ASSERT_TRUE(main->mnuCreateSupportFile->isEnabled());
    main->mnuCreateSupportFile->trigger();
    EXPECT_EQ(openedFor, main.get());
}

TEST_F(MainMenusTest, DisplayCartBrowserOpensAFreshWindowEachTime)
{
    ASSERT_NE(main->StartupCartBrowser(), nullptr);
    EXPECT_FALSE(main->StartupCartBrowser()->isVisible());
    main->mnuCartBrowser->trigger();
    QPointer<frmMediaBrowser> first = main->CartBrowser();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), nullptr);
    main->mnuCartBrowser->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(main->CartBrowser(), nullptr);
    EXPECT_TRUE(main->CartBrowser()->isVisible());
    EXPECT_FALSE(main->StartupCartBrowser()->isVisible());
}

TEST_F(MainMenusTest, ChangeDatabaseWaitsForHousekeeping)
{
    cNewsDB *db = main->Program().NewsDatabase();
    bool refusedWhileRunning = false;
    QObject::connect(db, &cNewsDB::HouseKeepingStarted, main.get(), [&] {
        testsupport::prompts().clear();
        main->mnuChangeDatabase->trigger();
        const auto shown = testsupport::prompts().shown();
        refusedWhileRunning = shown.size() == 1
            && shown[0].text == "You must wait for Zephra News Capture to finish it's 'House Keeping' before you can change the database"
            && shown[0].icon == platform::PromptIcon::Exclamation;
    });
    main->mnuHousekeeping->trigger();
    EXPECT_TRUE(refusedWhileRunning);
    EXPECT_TRUE((db->ADOConnection() && db->ADOConnection()->isOpen()));
    ASSERT_TRUE(newsdbtest::waitForHouseKeeping(*db));

    // Outside housekeeping the command shows the chooser even with one database there, over the main
    // window, and the database chosen opens again; a start-up takes that one database without asking.
    testsupport::prompts().clear();
    QStringList offered;
    QWidget *chooserOwner = nullptr;
    testsupport::prompts().setItemPicker(
        [&](QWidget *owner, const QString &, const QStringList &items, int current) -> std::optional<QString> {
            offered = items;
            chooserOwner = owner;
            return items.value(current);
        });
    main->mnuChangeDatabase->trigger();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(chooserOwner, main.get());
    EXPECT_TRUE((db->ADOConnection() && db->ADOConnection()->isOpen()));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());

    // Cancelled, the chooser leaves no database open, as the command's own opening closed it first.
    testsupport::prompts().setItemPicker(
        [](QWidget *, const QString &, const QStringList &, int) -> std::optional<QString> { return std::nullopt; });
    main->mnuChangeDatabase->trigger();
    EXPECT_FALSE(main->mnuDatabaseSettings->isEnabled());
}

// The opening runs no other window's work inside it (sources work while a database is changed): a
// timer due before the command runs only once the command has returned, and the opening's splash is
// closed from the event loop a moment later.
TEST_F(MainMenusTest, ChangeDatabaseRunsNoOtherWorkInsideAndLeavesItsSplashToTheEventLoop)
{
    bool ranInside = false;
    QTimer::singleShot(0, main.get(), [&ranInside] { ranInside = true; });
    main->mnuChangeDatabase->trigger();
    EXPECT_FALSE(ranInside);
    ASSERT_NE(main->Splash(), nullptr);
    const QDeadlineTimer deadline(20000);
    while ((main->Splash() || !ranInside) && !deadline.hasExpired())
        testsupport::waitEvents(20);
    EXPECT_TRUE(ranInside);
    EXPECT_EQ(main->Splash(), nullptr);
    EXPECT_TRUE((main->Program().NewsDatabase()->ADOConnection() && main->Program().NewsDatabase()->ADOConnection()->isOpen()));
}

// On a first start the playout database is linked by itself: the settings window names it.
TEST_F(MainMenusTest, DatabaseSettingsNameThePlayoutDatabaseAFirstStartLinked)
{
    QString linked;
    ModalAnswerer answer([&linked](QWidget &window) {
        if (auto *label = window.findChild<QLabel *>("lblZephra5Database"))
            linked = label->text();
        static_cast<QDialog &>(window).reject();
    });
    main->mnuDatabaseSettings->trigger();
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(linked, " Playout");
}

// The program's own lists show a selected row as readably as the story list does, with the focus and
// without: the cart browser, the recent tweets and the pad (the source windows' own case has theirs).
TEST_F(MainMenusTest, SelectedRowsOfTheProgramsListsRead)
{
    const QList<QWidget *> windows{main.get(), main->StartupCartBrowser(), &main->PadWindow()};
    const struct
    {
        const char *list;
        int least;   // how many windows hold one
    } lists[] = {{"lvwMedia", 1}, {"listRecentTweets", 1}, {"lstItems", 1}};
    for (const auto &l : lists) {
        SCOPED_TRACE(l.list);
        int found = 0;
        for (QWidget *window : windows) {
            for (QWidget *view : window->findChildren<QWidget *>(l.list)) {
                ++found;
                for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                    EXPECT_GE(ContrastRatio(view->palette().color(group, QPalette::HighlightedText),
                                            view->palette().color(group, QPalette::Highlight)),
                              kReadableContrast)
                        << (group == QPalette::Active ? "focused" : "unfocused");
            }
        }
        EXPECT_GE(found, l.least);
    }
}

TEST_F(MainMenusTest, ExitClosesTheProgram)
{
    frametest::SignalCounter finished(main.get(), &frmMain::ShutdownFinished);
    main->mnuExit->trigger();
    EXPECT_EQ(finished.count, 1);
    EXPECT_EQ(main->Program().NewsDatabase(), nullptr);
}

TEST_F(MainMenusTest, SettingsCommandsOpenTheirWindows)
{
    struct WindowCase
    {
        QAction *item;
        QString window;   // the class of the modal window it opens
    };
    const WindowCase cases[] = {
        {main->mnuDirectorySettings, "QDialog"},
        {main->mnuFileLocations, "QDialog"},
        {main->mnuHelpAbout, "frmAbout"},
    };
    for (const WindowCase &c : cases) {
        ModalAnswerer answer;
        c.item->trigger();
        EXPECT_EQ(answer.className, c.window) << c.item->text().toStdString();
    }
    EXPECT_TRUE(main->Program().NewsDatabase()->ADOConnection()->isOpen());
}

TEST_F(MainMenusTest, FileLocationsStoresEditsAndKeepsAMaskedPassword)
{
    const QString key = QStringLiteral("SOFTWARE\\Quensor\\Playout");
    Registry::writeText(Hive::Machine, key, "DatabaseServer", "Provider=PostgreSQL;Data Source=db1;User ID=radio;Password=s3cret!");
    const QString media = testsupport::makeScratchFolder("media");
    QString shownServer;
    ModalAnswerer answer([&](QWidget &window) {
        auto *server = window.findChild<QLineEdit *>("txtDatabaseServer");
        shownServer = server->text();
        server->setText(server->text().replace("db1", "db2"));
        window.findChild<QLineEdit *>("txtMediaFolder")->setText(media);
        qobject_cast<QDialog *>(&window)->accept();
    });
    main->mnuFileLocations->trigger();
    ASSERT_TRUE(answer.answered());
    EXPECT_FALSE(shownServer.contains("s3cret!"));
    const QString stored = Registry::readText(Hive::Machine, key, "DatabaseServer");
    EXPECT_FALSE(stored.contains("s3cret!"));
    EXPECT_EQ(ReadStoredConnectText(stored), "Provider=PostgreSQL;Data Source=db2;User ID=radio;Password=s3cret!");
    EXPECT_EQ(Registry::readText(Hive::Machine, key, "MediaFolder"), media);

    // A locked computer or profile opens nothing and says nothing.
    struct Lock
    {
        QString value;
        QString setting;
    };
    for (const Lock &lock : {Lock{"LockFileLocations", "1"}, Lock{"LockedProfiles", "Other, frametest"}}) {
        Registry::writeText(Hive::Machine, key, lock.value, lock.setting);
        ModalAnswerer none;
        main->mnuFileLocations->trigger();
        QCoreApplication::processEvents();
        EXPECT_FALSE(none.answered()) << lock.value.toStdString();
        Registry::deleteValue(Hive::Machine, key, lock.value);
    }
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

TEST_F(MainMenusTest, CommandsThatRunAtOnce)
{
    // The settings window is modal: its close box ends it once it shows.
    QTimer::singleShot(0, [] {
        if (QWidget *window = QApplication::activeModalWidget())
            window->close();
    });
    main->mnuDatabaseSettings->trigger();
    EXPECT_TRUE(main->Program().NewsDatabase()->ADOConnection()->isOpen());
    {
        ModalAnswerer settings;
        main->mnuVeskoSettings->trigger();
        EXPECT_EQ(settings.className, "frmSettings");
    }
    main->mnuCheckTwitterRSS->trigger();
    main->mnuTwitterRSSSettings->trigger();
    const QString log = frametest::debugLogText();
    EXPECT_TRUE(log.contains("Loading Settings Window"));
    // The Twitter program is told to clear its feeds, then given the subscriptions again.
    const qsizetype clear = log.indexOf("RequestTwitterFeedsClear");
    ASSERT_GE(clear, 0);
    EXPECT_GE(log.indexOf("CheckTwitter", clear), 0);
}

TEST_F(MainMenusTest, HelpAndVersionHistoryOpenTheirDocuments)
{
    OpenedUrls opened;
    Registry::writeText(Hive::Machine, "SOFTWARE\\Quensor\\Support", "Help", "https://help.example/capture");
    main->mnuHelpContents->trigger();
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].toString(), "https://help.example/capture");

    // The program's Docs folder is shared by every test of this program: one case handles it, and tidies.
    const QString docs = QCoreApplication::applicationDirPath() + "/Docs";
    const bool hadDocs = QDir(docs).exists();
    const QString file = docs + "/CaptureQXVersionHistory.html";
    ASSERT_FALSE(QFile::exists(file));
    ASSERT_TRUE(testsupport::writeFile(file, QByteArray()));
    main->mnuVersionHistory->trigger();
    EXPECT_EQ(opened.urls.size(), 1) << "an empty file is not opened";
    ASSERT_TRUE(testsupport::writeFile(file, "<html>4.5</html>"));
    main->mnuVersionHistory->trigger();
    QFile::remove(file);
    if (!hadDocs)
        QDir().rmdir(docs);
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls[1], QUrl::fromLocalFile(file));
    EXPECT_FALSE(Registry::readText(Hive::User, "CaptureQX", "UpdateInformationFileDateUTC").isEmpty());
}

} // namespace

#include "frmMain_Menus_test.moc"
