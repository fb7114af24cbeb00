// The source window in the running capture program: the lamp and the captions of each kind of set-up, its
// layout, and the busy flag.
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"

#include "capture/sources/ProcessingStep.h"
#include "common/ColourValue.h"
#include "common/Twips.h"
#include "ScriptedPrompter.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStyle>
#include <QTextEdit>
#include <QTreeWidget>

#include <stdexcept>

using namespace capturetest;
using newsdbtest::InputBoxAnswerer;

namespace {

// Sends a release straight to the lamp's label, with no press before it, so a lamp that waited for
// a full press and release would not answer. The ASSERT leaves this helper alone: if the label is
// missing, the calling test is marked failed but goes on running.
void clickLamp(frmSource &source)
{
    QLabel *lamp = source.findChild<QLabel *>("imgStatus");
    ASSERT_TRUE(lamp);
    // The button goes in as the one that changed, while the set of buttons still held is empty, as
    // it is in a real release.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), lamp->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(lamp, &release);
}

// The running program with one story folder source and its window, its boxes answered.
struct FolderSourceWindow
{
    // True once the program runs with its source begun; window is then the source's window.
    bool start()
    {
        // The slot is written before the program starts, the order the other set-ups here keep
        // too.
        writeSourceSlot(1, storyFolderSource(testsupport::homeDir() + "/Wire"));
        // The && chain stops at the first failure, so sources are not begun in a program that did
        // not start, and window is then null, which the return turns into false.
        window = program.start() && program.beginSources() ? program.source(1) : nullptr;
        return window;
    }

    // Members are destroyed in reverse order, so the answerer, declared first, outlives the
    // program and can still answer a box raised while the program shuts down. Keep it above
    // program.
    InputBoxAnswerer answerer;
    CaptureProgram program;
    // Null until start() succeeds. Nothing here deletes it, and it must not be used once program
    // has stopped.
    frmSource *window = nullptr;
};

} // namespace

// Sets up one slot for each row of the table, starts the program once, then compares each window
// with its row. The slots run side by side, so the boxes and the log checked at the end come from
// the whole set.
TEST(frmSourceStatus, EachSetUpShowsItsLampAndCaptions)
{
    const QString home = testsupport::homeDir();
    struct Case
    {
        const char *what;
        std::function<void(cSourceConfig &)> configure;   // empty: the slot names no configuration
        QString capturePort;
        qint32 lamp;
        QString lampText;
        QString textCaption;
        QString audioCaption;
        bool storyTimer;
    };
    // A row's place is its slot number, so order matters: "missing story folder" is third, which
    // the "S03-" log check at the end counts on, and the two port rows come in the order of the
    // expected boxes. Add new rows at the end, or adjust those checks.
    const Case cases[] = {
        {"not configured", {}, {}, cSourceRunner::ledRed, "This source is not configured", "(Not in use)", {}, false},
        {"story folder", storyFolderSource(home + "/Wire"), {}, cSourceRunner::ledGreen, "Running OK", home + "/Wire",
         " No Audio for this source", true},
        {"missing story folder", storyFolderSource(home + "/Gone", true), {}, cSourceRunner::ledRed,
         "The Story Directory could not be found", home + "/Gone - Missing", " No Audio for this source", false},
        {"story folder not given", storyFolderSource({}, true), {}, cSourceRunner::ledRed,
         "No Story Directory has been specified to scan", "(No Directory Specified)", " No Audio for this source", false},
        {"missing audio folder",
         [home](cSourceConfig &config) {
             // Just the audio half is set up here, which is why the row expects "(Not in use)" as
             // its text caption while the lamp reports the audio folder.
             config.AudioConfiguration().SourceType = 2;
             config.AudioConfiguration().AudioPath = home + "/NoAudio";
         },
         {}, cSourceRunner::ledRed, "The Audio Directory could not be found", "(Not in use)", " No Audio for this source",
         false},
        {"capture port that cannot open", wireSource, "/nonexistent/ttyQ9", cSourceRunner::ledRed,
         "Serial port could not be opened", "Serial : Problem opening Com Port /nonexistent/ttyQ9",
         " No Audio for this source", false},
        {"network peer that refuses", wireSource, "127.0.0.1:1", cSourceRunner::ledRed, "Serial port could not be opened",
         "Serial : Problem opening Com Port 127.0.0.1:1", " No Audio for this source", false},
    };
    const int count = int(std::size(cases));
    // The profile is given as many sources as there are rows, so a new row gets its slot without a
    // second number to change.
    writeProfileSources(count);
    for (int slot = 1; slot <= count; ++slot) {
        // An empty std::function tests false, so the first slot gets no configuration written and
        // stays the unconfigured case.
        if (cases[slot - 1].configure)
            writeSourceSlot(slot, cases[slot - 1].configure, cases[slot - 1].capturePort);
    }
    // Must exist before the program starts: the two ports that cannot open each raise a box, which
    // needs an answer for the run to go on.
    InputBoxAnswerer answerer;
    // The record of boxes is shared between tests, so it is emptied before the exact comparison
    // below.
    testsupport::prompts().clear();
    CaptureProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.beginSources());

    for (int slot = 1; slot <= count; ++slot) {
        const Case &c = cases[slot - 1];
        SCOPED_TRACE(c.what);
        frmSource *source = program.source(slot);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->StatusLamp(), c.lamp);
        EXPECT_EQ(source->StatusText(), c.lampText);
        EXPECT_EQ(source->findChild<QLabel *>("imgStatus")->toolTip(), c.lampText);
        EXPECT_EQ(source->TextCaptureCaption(), c.textCaption);
        // The unconfigured row leaves its audio caption empty as a placeholder, not as an expected
        // value, so it is not compared.
        if (c.configure) {
            EXPECT_EQ(source->AudioCaptureCaption(), c.audioCaption);
        }
        // The panel and the configuration exclude each other: the panel shows exactly when the
        // slot has none.
        EXPECT_EQ(source->IsDisabledPanelShown(), !c.configure);
        // The debug log's raw story stands beside a running source's list, not beside the panel.
        EXPECT_EQ(source->findChild<QTextEdit *>("txtRawStory")->isVisible(), bool(c.configure));
        // The caption carries a leading space and the slot number, such as " Test Source 2";
        // without a configuration it is empty.
        EXPECT_EQ(source->SourceNameCaption(), c.configure ? " Test Source " + QString::number(slot) : QString());
        EXPECT_EQ(source->Runner().Polling().StoryTimer().isActive(), c.storyTimer);
        if (c.storyTimer) {
            // The interval grows with the slot number. The one row with a running timer is slot 2,
            // so 4000 is expected.
            EXPECT_EQ(source->Runner().Polling().StoryTimer().interval(), slot * 2000);
        }
    }
    QStringList boxes;
    for (const platform::PromptRecord &record : testsupport::prompts().shown())
        boxes << record.text;
    // An exact list, so it also proves that the missing folders raise no box and report through
    // the lamp and captions alone.
    EXPECT_EQ(boxes, QStringList({"Couldn't open port /nonexistent/ttyQ9 for data capture",
                                  "Couldn't open port 127.0.0.1:1 for data capture"}));
    EXPECT_TRUE(debugLog().contains("S03-" + home + "/Gone - Missing - FAIL"));
}

// Walks one window through a run of lamp settings and clicks, then overfills its list of recent
// items by a single row.
TEST(frmSourceStatus, NoticeClearsOnALampClickAndTheListKeepsItsNewestRows)
{
    FolderSourceWindow station;
    ASSERT_TRUE(station.start());
    frmSource &source = *station.window;
    // A selected row reads as the story list's does, with the focus and without.
    const QPalette recent = source.findChild<QTreeWidget *>("lvwRecentItems")->palette();
    // Qt keeps separate colours for a focused and an unfocused window, so the contrast has to hold
    // in both groups.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        EXPECT_GE(ContrastRatio(recent.color(group, QPalette::HighlightedText), recent.color(group, QPalette::Highlight)),
                  kReadableContrast);

    struct Step
    {
        qint32 set;   // -1: a click on the lamp only
        QString text;
        qint32 lamp;
        QString shown;
    };
    // The steps build on each other: a click acts on whatever the step before left. Yellow gains
    // "(click to clear)" and a click takes it back to green, while red keeps its plain text and
    // survives the click. The 7 shows that a number outside the named lamps is passed through
    // unchanged.
    const Step steps[] = {
        {cSourceRunner::ledYellow, "Three stories were set aside", cSourceRunner::ledYellow,
         "Three stories were set aside (click to clear)"},
        {-1, {}, cSourceRunner::ledGreen, "Running OK"},
        {cSourceRunner::ledRed, "Capture stopped", cSourceRunner::ledRed, "Capture stopped"},
        {-1, {}, cSourceRunner::ledRed, "Capture stopped"},   // only a notice clears
        {7, "Unknown lamp", 7, "Unknown lamp"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.shown.toStdString());
        // Any number from 0 up is a lamp to set; -1 sets nothing and clicks instead.
        if (step.set >= 0)
            source.Runner().SetDisplayStatus(step.set, step.text);
        else
            clickLamp(source);
        EXPECT_EQ(source.StatusLamp(), step.lamp);
        EXPECT_EQ(source.StatusText(), step.shown);
    }
    source.Runner().Status().SetStatusBarText("Opening Index File...");
    EXPECT_EQ(source.StatusBarText(), "Opening Index File...");

    // One row more than the 1000 the list keeps, so exactly one, "Story 1", has to drop off the
    // top.
    for (int row = 1; row <= 1001; ++row) {
        source.Runner().AddRecentItem(nitStory, row, QDateTime::currentDateTime(), "Story " + QString::number(row), "9001",
                             "News");
        // The first row after a quiet while is shown at once.
        if (row == 1)
            ASSERT_EQ(source.RecentItems()->topLevelItemCount(), 1);
    }
    // The rows of a burst join the list with the window's next refresh.
    QTreeWidget *list = source.RecentItems();
    // The count alone would not do: it is already 1000 when "Story 1000" is in and "Story 1001" is
    // still to come. The count is tested first because topLevelItem(999) is null in a shorter
    // list.
    EXPECT_TRUE(waitFor([list] { return list->topLevelItemCount() == 1000 && list->topLevelItem(999)->text(2) == "Story 1001"; }));
    ASSERT_EQ(list->topLevelItemCount(), 1000);
    // With 1001 rows added and 1000 kept, the oldest left is number 2, at index 0. Newer rows go
    // to the bottom.
    EXPECT_EQ(list->topLevelItem(0)->text(2), "Story 2");
    EXPECT_EQ(list->topLevelItem(999)->text(2), "Story 1001");
    EXPECT_EQ(list->topLevelItem(999)->text(3), "9001");
    // The log carries the lamp as its number, so this line also ties ledYellow to 1.
    EXPECT_TRUE(debugLog().contains("S01-Starting SetDisplayStatus 1,Three stories were set aside"));
}

// Rows added in one go (a burst) share one picture a kind, and once the event loop turns the newest row
// is in view.
TEST(frmSourceStatus, TheNewestRowIsShownAfterABurstAndRowsOfAKindShareTheirPicture)
{
    FolderSourceWindow station;
    ASSERT_TRUE(station.start());
    frmSource &source = *station.window;
    // Each third row is audio, so rows 1 and 2 (items 0 and 1) are stories and row 3 (item 2) is
    // the first audio row. The picture checks below compare these three items.
    for (int row = 1; row <= 300; ++row)
        source.Runner().AddRecentItem(row % 3 == 0 ? nitAudio : nitStory, row, QDateTime::currentDateTime(),
                             "Story " + QString::number(row), "9001", "News");
    QTreeWidget *list = source.RecentItems();
    EXPECT_TRUE(waitFor([list] { return list->topLevelItemCount() == 300; }));
    // Stops the test if the wait ran out, since the items fetched below would otherwise be null.
    ASSERT_EQ(list->topLevelItemCount(), 300);
    // Icons that share one picture have the same cache key, whereas a picture built afresh for
    // each row would give each its own.
    EXPECT_EQ(list->topLevelItem(0)->icon(0).cacheKey(), list->topLevelItem(1)->icon(0).cacheKey());
    EXPECT_NE(list->topLevelItem(0)->icon(0).cacheKey(), list->topLevelItem(2)->icon(0).cacheKey());
    QTreeWidgetItem *newest = list->topLevelItem(299);
    // Asks for the whole row inside the viewport, not just a part of it. It waits because the
    // scrolling follows after the rows have joined the list.
    EXPECT_TRUE(waitFor([&] { return list->viewport()->rect().contains(list->visualItemRect(newest)); }));
}

// Growing the window widens the TITLE column alone, and the date column shows the whole time.
TEST(frmSourceLayout, TheTitleColumnTakesTheSpareWidthAndTheDateFits)
{
    FolderSourceWindow station;
    ASSERT_TRUE(station.start());
    frmSource &source = *station.window;
    // Day, month, hour, minute and second each have two digits, so a column that fits only shorter
    // dates does not pass by luck.
    source.Runner().AddRecentItem(nitStory, 1, QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), "Harbour fire", "9001",
                         "News");
    QTreeWidget *list = source.RecentItems();
    QHeaderView *header = list->header();
    // No empty box at the bottom right: the progress bar is hidden while nothing is in progress.
    const auto *progress = source.findChild<QProgressBar *>("progress");
    ASSERT_TRUE(progress);
    // A child of a hidden window also counts as not visible, so the window is checked first;
    // otherwise the progress bar check would prove nothing.
    EXPECT_TRUE(source.isVisible());
    EXPECT_FALSE(progress->isVisible());
    // With the debug log on, the raw text stands beside the list, wide enough to read a story in.
    const auto *raw = source.findChild<QTextEdit *>("txtRawStory");
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->isVisible());
    EXPECT_GE(raw->width(), 250);
    EXPECT_FALSE(raw->geometry().intersects(list->geometry()));
    // Beside it the titles are still read: the raw text takes no more of the list than it needs.
    const int designTitle = Twips::ToPixelsX(3500);
    // Either the title column has its design width, 3500 twips or about 233 pixels at 96 dpi, or
    // the raw text is already down near its minimum of 250 and has little left to give up.
    EXPECT_TRUE(header->sectionSize(2) >= designTitle || raw->width() < 270)
        << header->sectionSize(2) << " px title beside " << raw->width() << " px raw text";
    // The starting sizes are taken once, before any resize, and each pass in the loop compares
    // against them, not against the pass before.
    const QSize start = source.size();
    const int listStart = list->width();
    const int category = header->sectionSize(4);
    const int title = header->sectionSize(2);
    // The last step goes from 600 extra pixels down to 100, so the column has to give width back
    // as well as take it.
    for (const int grow : {300, 600, 100}) {
        SCOPED_TRACE(grow);
        source.resize(start.width() + grow, start.height());
        // Measured on the list, not the window, because the raw text beside it may take part of
        // the growth.
        const int grown = list->width() - listStart;
        ASSERT_GT(grown, 0);
        EXPECT_NEAR(header->sectionSize(2), title + grown, 2) << "TITLE takes the spare width";
        EXPECT_EQ(header->sectionSize(4), category) << "CATEGORY keeps its width";
        int sum = 0;
        for (int column = 0; column < header->count(); ++column)
            sum += header->sectionSize(column);
        // The columns together must not pass the viewport's width, or the list would need sideways
        // scrolling.
        EXPECT_LE(sum, list->viewport()->width());
    }
    // Qt draws item text with the focus frame margin plus one pixel on either side, so that is
    // added to the bare text width before comparing.
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    EXPECT_GE(header->sectionSize(1), list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(1)) + margin)
        << list->topLevelItem(0)->text(1).toStdString();
}

// Leaves a processing step in two ways, by the end of its scope and by an exception, and expects
// the busy flag to be down after each and the program to stop at the end.
TEST(frmSourceProcessing, EveryWayOutOfAStepLetsTheProgramClose)
{
    InputBoxAnswerer answerer;
    CaptureProgram program;
    ASSERT_TRUE(program.start());
    frmSource &source = *program.source(1);

    const std::function<void()> steps[] = {
        [&] {
            // The step raises the flag for as long as the object lives, and the program refuses to
            // unload meanwhile. The flag falls when the lambda returns.
            ProcessingStep step(source.Runner());
            EXPECT_TRUE(source.bProcessing());
            EXPECT_FALSE(program.main().QueryUnload(frmMain::crSystem));
        },
        [&] {
            try {
                // The throw destroys the step before the catch is entered, so the flag has to come
                // down in its destructor. A reset written after the work would be skipped here.
                ProcessingStep step(source.Runner());
                throw std::runtime_error("a called object failed");
            } catch (const std::runtime_error &) {
            }
        },
    };
    for (const auto &step : steps) {
        step();
        EXPECT_FALSE(source.bProcessing());
    }
    // Stopping works only if neither way out left the flag up, since a raised flag makes
    // QueryUnload refuse.
    EXPECT_TRUE(program.stop());
}
