// A source run without any window: the runner alone loads its slot, registers the source, takes a story
// folder's files into the news database, and says on its signals what a window would show.
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbPlayoutFixture.h"
#include "../CaptureProgramRun.h"

#include "capture/config/cSourceConfig.h"
#include "capture/sources/cSourceRunner.h"
#include "capture/sources/folder/SourceFolderChecks.h"
#include "newsmodel/cNewsAudio.h"
#include "platform/playout/MediaAttributeDefinitions.h"
#include "platform/ini/IniFile.h"

#include "TestHome.h"

#include <QDir>

namespace {

// Each case runs a source runner against a news database with a playout system, and the fixture
// itself is the program the runner asks for its database and slot file. makeRunner writes the slot
// file, gives a new runner slot 1 and joins its signals to the fixture's lists, so a case reads
// from recent, configuredSignals and caption what was announced. The folder case goes the whole
// way: settings saved, slot loaded, source begun, one check run to its end, source closed. The
// other two cases stay with a slot that has no configuration.
class SourceRunnerTest : public newsdbtest::NewsWithPlayoutTest, public iSourceProgram
{
protected:
    // A runner of slot 1 on the test's news database; its slot file names configuration (none when empty).
    std::unique_ptr<cSourceRunner> makeRunner(const QString &configuration)
    {
        // SourceSlotFile answers with this path, so it has to be set before the runner is made and
        // given its slot.
        slotFile = testsupport::makeScratchFolder("slot") + "/Source01/Settings.ini";
        // The scratch folder is only the parent: Source01 must be made before the slot file can be
        // written into it.
        QDir().mkpath(QFileInfo(slotFile).path());
        platform::IniFile::writeText(slotFile, "ConfigurationFile", "Filename", configuration);
        auto runner = std::make_unique<cSourceRunner>(*this);
        runner->SetSourceNumber(1);
        // The runner is also the context of each connection, so the connections end with it. The
        // lambdas write to members of the fixture, which outlive the runner a case holds as a
        // local.
        QObject::connect(runner.get(), &cSourceRunner::recentItemAdded, runner.get(),
                         [this](enNewsItemType, qint32, const QDateTime &, const QString &title) { recent << title; });
        QObject::connect(runner.get(), &cSourceRunner::configuredChanged, runner.get(),
                         [this](bool configured) { configuredSignals << configured; });
        QObject::connect(&runner->Status(), &SourceStatus::textCaptionChanged, runner.get(),
                         [this](const QString &text) { caption = text; });
        return runner;
    }

    // The program this runner runs in: the test's news database and slot file, never closing, with no
    // downloader to start.
    cNewsDB *NewsDatabase() const override { return database; }
    // Any slot but 1 gets an empty path, so a runner with the wrong number could not load this
    // case's settings.
    QString SourceSlotFile(qint16 slot) const override { return slot == 1 ? slotFile : QString(); }
    bool Closing() const override { return false; }
    bool LaunchPagewick() override { return false; }
    void CorruptedStoryReceived(const cSourceConfig *, const cNewsStory *) override {}

    cNewsDB *database = &news;
    QString slotFile;
    QStringList recent;
    // A list rather than a flag: comparing it with a list of one value also fails when the signal
    // comes twice.
    QList<bool> configuredSignals;
    QString caption;
};

} // namespace

TEST_P(SourceRunnerTest, AStoryFolderIsFiledWithoutAWindow)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const QString folder = testsupport::makeScratchFolder("Stories");
    const QString configuration = testsupport::makeScratchFolder("config") + "/Folder.ini";
    cSourceConfig config;
    config.Name = "Harbour Folder";
    config.TextConfiguration().SourceType = 2;
    config.TextConfiguration().StoryPath = folder;
    config.TextConfiguration().StoryCheckInterval = 1;
    // The runner never sees this object. LoadSettings has to find the settings by way of the slot
    // file, which names Folder.ini, so they must be saved before the runner loads.
    config.SaveToIni(configuration);
    for (const char *name : {"a.txt", "b.txt"})
        ASSERT_TRUE(testsupport::writeFile(folder + "/" + name, "Story " + QByteArray(name)
                                                                    + ": the harbour reopens after the storm passed "
                                                                      "over the coast during the night.\r\n"));

    const auto runner = makeRunner(configuration);
    ASSERT_TRUE(runner->LoadSettings());
    EXPECT_EQ(configuredSignals, QList<bool>{true});
    EXPECT_EQ(caption, folder);
    runner->Begin();
    EXPECT_EQ(runner->Status().Lamp(), cSourceRunner::ledGreen);
    EXPECT_EQ(runner->Status().LampText(), "Running OK");

    // Calling the timer's handler starts the check without waiting for the interval. The check
    // goes on in queued steps, so its results may be read only once no step is pending.
    runner->Polling().tmrCheckStoryIndex_Timer();
    ASSERT_TRUE(capturetest::waitFor([&] { return !runner->StepsPending(); }, 20000));
    EXPECT_EQ(recent.size(), 2);
    // A story taken from a folder has the path of its file as external reference, so the pattern
    // matches the two files of this folder and nothing filed from elsewhere.
    EXPECT_EQ(column(sql(), "SELECT [Title] FROM [Stories] WHERE [ExternalReference] LIKE ?", {folder + "/%"}).size(), 2);
    // Each file is noted as taken: the next check files nothing again.
    for (const char *name : {"a.txt", "b.txt"})
        EXPECT_TRUE(runner->SourceConfig()->TextConfiguration().AlreadyProcessedStory(
            SourceFolderChecks::GetProcessedFileKey(folder + "/" + name)))
            << name;
    runner->Close();
    EXPECT_FALSE(runner->StepsPending());
}

TEST_P(SourceRunnerTest, ASlotWithoutAConfigurationStaysStoppedAndSaysSo)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const auto runner = makeRunner(QString());
    EXPECT_FALSE(runner->LoadSettings());
    EXPECT_EQ(configuredSignals, QList<bool>{false});
    // The refused load must also take the loading state down again, or the source would seem to be
    // loading for good.
    EXPECT_FALSE(runner->Loading());
    EXPECT_EQ(runner->Status().Lamp(), cSourceRunner::ledRed);
    EXPECT_EQ(runner->Status().LampText(), "This source is not configured");
    // Nothing to save back for a slot without a configuration.
    EXPECT_FALSE(runner->SaveSettings());
}

TEST_P(SourceRunnerTest, AnAudioItemsRowShowsItsCartAndAudioCategory)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // Only category 7 gets a name. The second cart has 55, which stays undefined, so its row has
    // to fall back to "Category 55".
    ASSERT_TRUE(audio().GetMediaAttributeDefinitions()->DefineValue(1, nitAudio, 0, {7, 0x00FF00, "Interviews"}));
    news.UpdateCategoryTree();
    ASSERT_NO_FATAL_FAILURE(addMedia(4001, "Harbour master interview", 7));
    ASSERT_NO_FATAL_FAILURE(addMedia(4002, "Storm actuality", 55));
    const auto runner = makeRunner(QString());
    struct Row
    {
        enNewsItemType type;
        qint32 reference;
        QString title, audio, category;
    };
    QList<Row> rows;
    // makeRunner's own connection keeps the title alone; this one also takes the type, the
    // reference, the cart and the category.
    QObject::connect(runner.get(), &cSourceRunner::recentItemAdded, runner.get(),
                     [&rows](enNewsItemType type, qint32 reference, const QDateTime &, const QString &title,
                             const QString &audio, const QString &category) {
                         rows << Row{type, reference, title, audio, category};
                     });
    const struct
    {
        qint32 cart;
        const char *title;
        const char *category;   // a category the audio tree does not hold reads as its number
    } cases[] = {{4001, "Harbour master interview", "Interviews"}, {4002, "Storm actuality", "Category 55"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cart);
        rows.clear();
        const std::shared_ptr<cNewsAudio> item = news.GetAudio(c.cart);
        ASSERT_TRUE(item);
        runner->AddRecentAudio(item.get());
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].type, nitAudio);
        EXPECT_EQ(rows[0].reference, c.cart);
        EXPECT_EQ(rows[0].title, c.title);
        EXPECT_EQ(rows[0].audio, QString::number(c.cart));
        EXPECT_EQ(rows[0].category, c.category);
    }
    rows.clear();
    runner->AddRecentAudio(nullptr);
    EXPECT_TRUE(rows.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SourceRunnerTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<testsupport::Engine>>);
