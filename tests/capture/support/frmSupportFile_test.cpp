// The support file window, offscreen with scripted prompts: the checks before a run, the cart list, the
// personal details loop, the upload offer and local save, the close refusal during a run, the cart
// archives of a run that fails, an upload that goes on from the event loop while a peer holds it, and the
// program's close during an upload.
#include "capture/support/SupportFileGenerator.h"
#include "capture/support/frmSupportFile.h"
#include "common/ColourValue.h"
#include "common/GeneralFunctions.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/playout/PlaySysGeneral.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "ScriptedPrompter.h"
#include "platform/registry/Registry.h"
#include "tests/audio/AudioTestFiles.h"
#include "tests/capture/frame/FrameTestSupport.h"
#include "tests/capture/support/SupportTestSupport.h"
#include "tests/newsdb/NewsDbTestSupport.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

using platform::Hive;
using platform::PromptAnswer;
using platform::Registry;

namespace {

using supporttest::kSupportKey;

// googletest builds this fixture anew for each test, but the scripted prompts, the registry
// details and TMPDIR belong to the whole process, so SetUp puts them in a known state. Windows are
// locals of the test bodies and point into general, so they are gone before it is.
class SupportWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An answer left queued, or a box recorded, by an earlier test would otherwise be taken
        // for one of this test's.
        testsupport::prompts().clear();
        folder = testsupport::makeScratchFolder("window");
        // Temporary folders of the run go here, so a test can see what a run leaves behind.
        temporary = testsupport::makeScratchFolder("tmp");
        // Qt takes its temporary path from this variable on Unix, so it must be set before a
        // window starts a run.
        qputenv("TMPDIR", QFile::encodeName(temporary));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the database that audio() depends on.
        ASSERT_TRUE(general.ConnectToDatabase(PlaySysGeneral::DefaultDatabaseName())) << general.LastError().toStdString();
        // With name and address complete the details dialog stays away; tests that want it save a
        // gap over these.
        supporttest::saveDetails(QStringLiteral("Ann Editor"), QStringLiteral("ann@example.org"));
        // Stands in for the save dialog: it counts the offer and picks the same path each time, so
        // saveOffers tells whether a run fell back to the local save.
        testsupport::prompts().setFilePicker([this](QWidget *, platform::FileChooserMode, const QString &, const QString &,
                                                    const QString &) {
            ++saveOffers;
            return folder + "/saved.zip";
        });
    }
    // The picker captured this fixture and the prompter outlives it, so it is taken out before the
    // fixture goes.
    void TearDown() override { testsupport::prompts().setFilePicker({}); }

    PlaySysAudio &audio() { return *general.GetPlaySysAudio(); }

    // A cart with a title, and its audio file unless withAudio is false; length below 0 marks one empty.
    void addCart(qint32 cart, const QString &title, float length = 1, bool withAudio = true)
    {
        // The ASSERTs here only leave this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE; without that a test would run on with half a cart.
        PlayoutMediaItem item;
        item.SetTitle(title);
        item.SetItemType(42);
        item.SetAudioLength(length);
        ASSERT_TRUE(audio().SaveMediaItem(cart, item, PlaySysAudio::lkSave, PlaySysAudio::aoSilent | PlaySysAudio::aoNoNotify));
        QDir().mkpath(general.MediaFolder());
        if (withAudio)
            ASSERT_TRUE(audiotest::writeTone(audio().GetCartFilePath(QString::number(cart)), 48000, 2, {{0.5, 20}}));
    }

    // Types text into the next Add Cart box and presses OK.
    void addCartThroughBox(frmSupportFile &window, const QString &typed)
    {
        // The answerer must exist before the click, since the click shows the box and comes back
        // only when it has been answered.
        newsdbtest::InputBoxAnswerer answerer(typed);
        window.cmdAddCart_Click();
    }

    // Texts come in the order the boxes were shown since the last clear(), so first(), at(1) and
    // last() in the tests mean first, second and latest box.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const platform::PromptRecord &record : testsupport::prompts().shown())
            texts << record.text;
        return texts;
    }

    // Sorted by name, so that lists taken before and after a run compare equal when the same files
    // are there. It compares names only, not contents.
    QStringList mediaFolderFiles() const { return QDir(general.MediaFolder()).entryList(QDir::Files, QDir::Name); }

    // A null audio pointer stands for a program without a playout system. The caller owns the
    // window and should let it go before the test ends.
    std::unique_ptr<frmSupportFile> window(bool withPlayout = true)
    {
        auto made = std::make_unique<frmSupportFile>(&general, withPlayout ? &audio() : nullptr);
        made->show();
        return made;
    }

    // Make File, and the run to its end: an upload goes on from the event loop after the click returns.
    static void runToEnd(frmSupportFile &form)
    {
        // A run that ends inside the click, such as one saved locally, makes the wait return at
        // once. For an upload the wait handles events, and the upload cannot go on without them.
        form.cmdMakeFile_Click();
        ASSERT_TRUE(QTest::qWaitFor([&form] { return !form.Generating(); }, 60000)) << "the run did not end";
    }

    // Holds saved.zip from the file picker and, in the upload tests, the received.zip that the
    // service writes.
    QString folder;
    // Empty at the end of a run that cleaned up after itself; several tests check just that.
    QString temporary;
    // Counts calls of the file picker. Tests that loop over cases set it back to 0 for each one.
    int saveOffers = 0;
    PlaySysGeneral general;
};

// One row of the checks before a run: what is typed in, the answer waiting for the first box, and
// whether the run starts.
struct ValidationCase
{
    const char *name;
    QString reason;
    bool sendCart;
    QString supportId;
    PromptAnswer supportIdAnswer;
    QString expectedPrompt;   // the first words of the one box shown
    bool runs;
};

// The order shows because rows fail several checks at once. The placeholder row also lacks carts
// and a support id, yet only the reason is refused; the row without carts also lacks an id, yet
// only the carts are.
TEST_F(SupportWindowTest, MakeFileChecksReasonCartsAndSupportIdInOrder)
{
    const QString reasonRefused = "You must give a reason for this sending this Support File";
    const QString cartsRefused = "You must add at least one cart";
    const QString supportIdQuestion = "You should enter a Support ID";
    const std::vector<ValidationCase> cases{
        {"the placeholder", frmSupportFile::Placeholder(), true, "", PromptAnswer::Yes, reasonRefused, false},
        {"the placeholder in other case inside text", "Hello <ENTER THE REASON you are sending this file> there", true,
         "", PromptAnswer::Yes, reasonRefused, false},
        {"blanks", "  \n ", true, "", PromptAnswer::Yes, reasonRefused, false},
        {"no carts listed", "Wire stopped", true, "", PromptAnswer::Yes, cartsRefused, false},
        {"a support id of blanks, not continued", "Wire stopped", false, "   ", PromptAnswer::No, supportIdQuestion, false},
        {"a support id of blanks, continued", "Wire stopped", false, "   ", PromptAnswer::Yes, supportIdQuestion, true},
    };
    for (const ValidationCase &row : cases) {
        SCOPED_TRACE(row.name);
        testsupport::prompts().clear();
        std::unique_ptr<frmSupportFile> form = window();
        // Attached before the click, because the signal is sent while the click is still running.
        QSignalSpy started(&form->Generator(), &SupportFileGenerator::CreateStarted);
        form->txtReason->setPlainText(row.reason);
        form->chkSendCart->setChecked(row.sendCart);
        form->txtSupportID->setText(row.supportId);
        // Answers are used in order. In the last row Yes goes to the support id question and No to
        // the upload offer, which leads to a local save.
        testsupport::prompts().queueAnswer(row.supportIdAnswer);
        testsupport::prompts().queueAnswer(PromptAnswer::No);   // the upload offer, when the run gets there
        form->cmdMakeFile_Click();
        const QStringList shown = shownTexts();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.first().startsWith(row.expectedPrompt)) << shown.first().toStdString();
        if (row.expectedPrompt == supportIdQuestion)   // going on without an id is not what Enter does
            EXPECT_EQ(testsupport::prompts().shown().first().defaultAnswer, PromptAnswer::No);
        // CreateStarted marks the point where all checks have passed, so a refused row must leave
        // the count at 0.
        EXPECT_EQ(started.count(), row.runs ? 1 : 0);
        // A refusal ends the click there: a second box would mean that a later check still ran.
        if (!row.runs)
            EXPECT_EQ(shown.size(), 1);
    }
    // The prompts are cleared at the start of a row, not at its end, so this still reads the
    // support id question of the last row.
    EXPECT_TRUE(shownTexts().first().contains("support@quensor.example"));
}

// Each cart stands for one outcome: 42 is complete, 43 has the length -1 of an empty cart, 44 has
// a length but no audio file, and 45 is never saved.
TEST_F(SupportWindowTest, CartListRefusesInvalidListedUnreadableAndEmptyCarts)
{
    ASSERT_NO_FATAL_FAILURE(addCart(42, "Headlines"));
    ASSERT_NO_FATAL_FAILURE(addCart(43, "Silent", -1));
    ASSERT_NO_FATAL_FAILURE(addCart(44, "No audio file", 2, false));
    std::unique_ptr<frmSupportFile> form = window();
    // click() sends the clicked signal as a user's press does, which setChecked() would not.
    form->chkSendCart->click();
    ASSERT_TRUE(form->cmdAddCart->isEnabled());
    addCartThroughBox(*form, "42");
    ASSERT_EQ(form->listCarts->count(), 1);
    EXPECT_EQ(form->listCarts->item(0)->text(), "42-Headlines");
    EXPECT_TRUE(form->cmdRemoveCart->isEnabled());

    // "0042" shows that duplicates are found by number, not by text: it matches the listed 42,
    // while the warning repeats what was typed. "0" is a number but not a valid cart, so it gets
    // the same warning as "abc".
    const struct
    {
        const char *typed;
        const char *warning;
    } refusals[] = {
        {"abc", "You must enter a valid Cart to include in the Support File"},
        {"0", "You must enter a valid Cart to include in the Support File"},
        {"0042", "Cart 0042 is already added to the list"},
        {"45", "Cart 45 could not be read from the Tamsel"},
        {"43", "Cart 43 is empty so it cannot be included in the Support File"},
        {"44", "Cart 44 is empty so it cannot be included in the Support File"},
    };
    for (const auto &row : refusals) {
        SCOPED_TRACE(row.typed);
        // Cleared for each row, so the comparison below also proves that exactly one box came up.
        testsupport::prompts().clear();
        addCartThroughBox(*form, row.typed);
        EXPECT_EQ(shownTexts(), QStringList{row.warning});
        EXPECT_EQ(form->listCarts->count(), 1);
    }

    // No row is selected by the test first: the cart just added can be removed straight away, and
    // with the list empty the button goes off again.
    form->cmdRemoveCart_Click();
    EXPECT_EQ(form->listCarts->count(), 0);
    EXPECT_FALSE(form->cmdRemoveCart->isEnabled());
}

// The window must still open with a null audio pointer, as a support file can be made without
// carts.
TEST_F(SupportWindowTest, WithoutAPlayoutSystemTheCartOptionsAreOff)
{
    std::unique_ptr<frmSupportFile> form = window(false);
    EXPECT_FALSE(form->chkSendCart->isEnabled());
    EXPECT_FALSE(form->chkSondrel->isEnabled());
    EXPECT_FALSE(form->listCarts->isEnabled());
    EXPECT_FALSE(form->cmdAddCart->isEnabled());
}

// The reason box opens with its placeholder selected: it, and the carts' list, read as the program's
// other lists do.
TEST_F(SupportWindowTest, ASelectionInTheReasonAndTheCartsReads)
{
    std::unique_ptr<frmSupportFile> form = window(true);
    // The casts give the braced list a single element type. Both colour groups are checked because
    // Qt paints the selection of a view without focus from the Inactive group.
    for (QWidget *view : {static_cast<QWidget *>(form->txtReason), static_cast<QWidget *>(form->listCarts)}) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            EXPECT_GE(ContrastRatio(view->palette().color(group, QPalette::HighlightedText),
                                    view->palette().color(group, QPalette::Highlight)),
                      kReadableContrast)
                << view->metaObject()->className() << (group == QPalette::Active ? " focused" : " unfocused");
    }
}

TEST_F(SupportWindowTest, IncompleteDetailsAreAskedForUntilGivenAndTheFileIsSavedLocally)
{
    SupportPersonDetails person;
    // Emptying one field of the details that SetUp saved is enough to make the run ask for them.
    person.Name.clear();
    person.Save();
    ASSERT_NO_FATAL_FAILURE(addCart(42, "Headlines"));
    std::unique_ptr<frmSupportFile> form = window();
    form->txtReason->setPlainText("Wire stopped");
    form->txtSupportID->setText("1234");
    form->chkSendCart->click();
    addCartThroughBox(*form, "42");
    // Taken after addCart, so the cart's own audio is in the list and only what the run adds or
    // removes can make a difference.
    const QStringList mediaBefore = mediaFolderFiles();

    // The first answer still lacks a valid address, the second completes the details.
    supporttest::PersonDetailsAnswerer answerer({{"Ann Editor", "ann at example"}, {"Ann Editor", "ann@example.org"}});
    testsupport::prompts().clear();
    testsupport::prompts().queueAnswer(PromptAnswer::No);   // no upload: saved locally
    // With the upload declined the whole run, dialogs and save included, is over when the click
    // returns, so the checks below need no wait.
    form->cmdMakeFile_Click();
    // The address "ann at example" is turned down and the dialog opens again; the second answer
    // ends the loop, so a third opening would mean a good answer was refused.
    EXPECT_EQ(answerer.asked, 2);
    EXPECT_EQ(saveOffers, 1);
    const std::map<QString, QByteArray> saved = supporttest::readArchive(folder + "/saved.zip");
    // An ASSERT, because at() below throws on a missing entry. The cart is an archive within the
    // archive: saved.zip holds files/42.zip, which holds 42.wav and 42.txt.
    ASSERT_EQ(saved.count("files/42.zip"), 1u);
    // The id 1234 typed into the window appears in the manifest with its prefix and brackets.
    EXPECT_TRUE(saved.at("manifest.txt").contains("[QNR1234]"));
    // readArchive takes a path, so the inner archive is written out to a file before it is read.
    const QString archive = folder + "/cart.zip";
    ASSERT_TRUE(testsupport::writeFile(archive, saved.at("files/42.zip")));
    const std::map<QString, QByteArray> cart = supporttest::readArchive(archive);
    EXPECT_EQ(cart.count("42.wav"), 1u);
    EXPECT_TRUE(cart.at("42.txt").contains("Title=Headlines"));
    EXPECT_TRUE(shownTexts().contains("Your Support File has been successfully saved to " + folder + "/saved.zip"));
    // The cart archives went with the run; the media folder is as it was.
    EXPECT_EQ(mediaFolderFiles(), mediaBefore);
    // Without NoDotAndDotDot the entries "." and ".." would be listed and the folder would never
    // count as empty.
    EXPECT_TRUE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(form->Generating());
}

TEST_F(SupportWindowTest, CancelledDetailsEndTheRunWithoutAnOffer)
{
    SupportPersonDetails person;
    person.EMail.clear();
    person.Save();
    std::unique_ptr<frmSupportFile> form = window();
    form->txtReason->setPlainText("Wire stopped");
    form->txtSupportID->setText("1");
    // With no answers to give, the answerer cancels the dialog the first time it opens.
    supporttest::PersonDetailsAnswerer answerer({});
    testsupport::prompts().clear();
    form->cmdMakeFile_Click();
    EXPECT_EQ(answerer.asked, 1);
    EXPECT_EQ(saveOffers, 0);
    // Cancelling is the user's own choice, so it brings no box at all, neither a warning nor the
    // upload offer, and the window is ready for another try.
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_TRUE(form->cmdMakeFile->isEnabled());
}

// One row of the upload offer: the service address and contact details going in, and the boxes,
// dialogs and files expected after the run.
struct OfferCase
{
    const char *name;
    // The service's port is known only once it runs, so the table holds a marker that the loop
    // replaces with the real address.
    QString address;   // "<service>" for the loopback service
    QString mail;      // the contact address of the first attempt
    std::vector<QString> mails;   // the details dialog's answers after a refused address
    QString firstWarning;
    int edits;         // how often the details editor opens
    int saveOffers;
    bool received;     // the service has the file at the end
};

// An upload that cannot be made ends in the local save, except that a refused contact address
// first opens the details editor and then tries again with what was entered.
TEST_F(SupportWindowTest, UploadOfferSendsOrFallsBackToTheLocalSave)
{
    const std::unique_ptr<testsupport::LoopbackServer> service = supporttest::startSupportService(folder);
    ASSERT_GT(service->port(), 0) << service->errors().toStdString();
    const QString serviceAddress = QString("http://127.0.0.1:%1/supportfiles").arg(service->port());
    const QString sent = "Your Support File has been successfully sent to Corvane";
    const QString invalid = "You must enter a valid email address";
    const QString blocked = "You can not upload a support file because your email";
    // In "invalid address twice", bad@ is refused and the editor gives bad-again@, which is
    // refused too, then ann@, which is taken: two edits, no save offer, file received. In "editor
    // cancelled" the single opening has no answer, so the run falls back to one save offer.
    const std::vector<OfferCase> cases{
        {"sent", "<service>", "ann@example.org", {}, sent, 0, 0, true},
        {"no address", "", "ann@example.org", {},
         "You can not upload a support file because the information could not be read", 0, 1, false},
        {"no connection", "http://127.0.0.1:1/x", "ann@example.org", {},
         "You can not upload a support file because a connection", 0, 1, false},
        {"invalid address, then mended", "<service>", "bad@example.org", {"ann@example.org"}, invalid, 1, 0, true},
        {"invalid address twice, then mended", "<service>", "bad@example.org", {"bad-again@example.org", "ann@example.org"},
         invalid, 2, 0, true},
        {"blocked address, then mended", "<service>", "blocked@example.org", {"ann@example.org"}, blocked, 1, 0, true},
        {"blocked address, editor cancelled", "<service>", "blocked@example.org", {}, blocked, 1, 1, false},
    };
    for (const OfferCase &row : cases) {
        SCOPED_TRACE(row.name);
        saveOffers = 0;
        // A file received for an earlier row would make this row look delivered.
        QFile::remove(folder + "/received.zip");
        SupportPersonDetails person;
        person.EMail = row.mail;
        person.Save();
        Registry::writeText(Hive::Machine, kSupportKey, "UploadAddress", row.address == "<service>" ? serviceAddress : row.address);
        std::vector<supporttest::PersonDetailsAnswerer::Answer> answers;
        for (const QString &mail : row.mails)
            answers.push_back({"Ann Editor", mail});
        // Must live until the run has ended, since the details editor can open at any time while
        // the upload is tried.
        supporttest::PersonDetailsAnswerer answerer(answers);
        std::unique_ptr<frmSupportFile> form = window();
        form->txtReason->setPlainText("Wire stopped");
        form->txtSupportID->setText("9");
        testsupport::prompts().clear();
        testsupport::prompts().queueAnswer(PromptAnswer::Yes);   // upload
        ASSERT_NO_FATAL_FAILURE(runToEnd(*form));
        const QStringList shown = shownTexts();
        // Box 0 is the upload question, so at(1) is the first thing said about the upload: the
        // success text when nothing went wrong, otherwise the first warning.
        ASSERT_GE(shown.size(), 2);
        EXPECT_TRUE(shown.at(1).startsWith(row.firstWarning)) << shown.at(1).toStdString();
        EXPECT_EQ(answerer.asked, row.edits);
        EXPECT_EQ(saveOffers, row.saveOffers);
        EXPECT_EQ(QFileInfo::exists(folder + "/received.zip"), row.received);
        if (row.received) {
            // After a mended address the success text must come last, behind the warnings.
            EXPECT_EQ(shown.last(), sent);
        }
        EXPECT_FALSE(form->pnlStatus->isVisible());
        EXPECT_TRUE(form->cmdMakeFile->isEnabled());
    }
}

// Shows that the click only starts the upload: an event for another connection is handled while
// the upload waits, and from the event loop rather than from within the click.
TEST_F(SupportWindowTest, AnUploadGoesOnFromTheEventLoopWhileAPeerIsHandled)
{
    supporttest::HoldingPeer peer;
    ASSERT_GT(peer.port(), 0);
    // Given the peer's port, the service holds back its answer to the upload until the peer is
    // released, which keeps the run in a known state for the checks.
    const std::unique_ptr<testsupport::LoopbackServer> service = supporttest::startSupportService(folder, peer.port());
    ASSERT_GT(service->port(), 0) << service->errors().toStdString();
    supporttest::uploadTo(*service);
    std::unique_ptr<frmSupportFile> form = window();
    form->txtReason->setPlainText("Wire stopped");
    form->txtSupportID->setText("9");
    bool inClick = false;
    // The starting values are the failing ones, so the checks below cannot pass if onHeld never
    // ran.
    struct
    {
        bool insideTheClick = true;
        bool generating = false;
        QString status;
    } atHold;
    // Set before the click so that the first hold is not missed. It only records what it sees, and
    // the test compares later.
    peer.onHeld = [&] {
        atHold.insideTheClick = inClick;
        atHold.generating = form->Generating();
        atHold.status = form->lblStatus->text();
    };
    testsupport::prompts().clear();
    testsupport::prompts().queueAnswer(PromptAnswer::Yes);   // upload
    inClick = true;
    form->cmdMakeFile_Click();
    inClick = false;
    // The click came back with the upload under way and the window showing it.
    EXPECT_TRUE(form->Generating());
    EXPECT_TRUE(form->pnlStatus->isVisible());
    EXPECT_EQ(form->lblStatus->text(), "Sending...");
    EXPECT_FALSE(form->cmdMakeFile->isEnabled());

    // The wait runs the event loop, which moves both the upload and the peer along in this one
    // thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.held(); }, 60000));
    EXPECT_FALSE(atHold.insideTheClick) << "the peer's event was handled inside the upload";
    EXPECT_TRUE(atHold.generating);
    EXPECT_EQ(atHold.status, "Sending...");
    // The whole body went out; the bar says so while the service holds the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->prgProgress->value() == 100; }, 60000));
    // A bar at 100 is not the end of the run: it stays busy until the service has answered.
    EXPECT_TRUE(form->Generating());
    // From here the service can answer, and the run ends with its success box.
    peer.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Generating(); }, 60000));
    EXPECT_EQ(shownTexts().last(), "Your Support File has been successfully sent to Corvane");
    EXPECT_EQ(supporttest::readArchive(folder + "/received.zip").count("manifest.txt"), 1u);
    EXPECT_EQ(saveOffers, 0);
    EXPECT_FALSE(form->pnlStatus->isVisible());
    EXPECT_TRUE(form->cmdMakeFile->isEnabled());
}

// A service that never answers: the close command is refused and the upload goes on; Stop ends it as
// cancelled (no box, no save offer), and so does the end of the window with its owner, as when the program
// closes. The request's own log line says it was cancelled, not timed out.
TEST_F(SupportWindowTest, AStalledUploadEndsByStopOrWithTheWindow)
{
    const QString logs = testsupport::makeScratchFolder("logs");
    GeneralFunctions::SetDebugPath(logs);
    GeneralFunctions::SetDebugLevel(-1);
    const QString question = "Do you want to automatically upload this Support File to Corvane?";
    const QString refusal = "You cannot close this window while a support file is being generated/uploaded";
    for (const bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "Stop" : "the window's end");
        saveOffers = 0;
        // Without this the second pass could find the "Cancelled" line that the first one logged.
        QDir(logs).removeRecursively();
        supporttest::HoldingPeer peer;
        ASSERT_GT(peer.port(), 0);
        const std::unique_ptr<testsupport::LoopbackServer> service = supporttest::startSupportService(folder, peer.port());
        ASSERT_GT(service->port(), 0) << service->errors().toStdString();
        supporttest::uploadTo(*service);
        // Declared after the peer and the service, so at the end of a pass the owner and its
        // window go first, while both are still there.
        auto owner = std::make_unique<QWidget>();
        // The owner deletes the window as its child. The QPointer turns null when that happens,
        // which the second pass checks.
        QPointer<frmSupportFile> form = new frmSupportFile(&general, &audio(), owner.get());
        form->show();
        form->txtReason->setPlainText("Wire stopped");
        form->txtSupportID->setText("9");
        testsupport::prompts().clear();
        testsupport::prompts().queueAnswer(PromptAnswer::Yes);   // upload
        form->cmdMakeFile_Click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.held(); }, 60000));

        // The refused close must leave both the window and its upload as they were.
        form->close();
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->Generating());
        if (byStop) {
            // Stop only asks for the end: the status changes at once, but the run is over only
            // after the event loop has handled the cancelled request.
            form->cmdStop_Click();
            EXPECT_EQ(form->lblStatus->text(), "Stopping...");
            ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Generating(); }, 60000));
            EXPECT_FALSE(form->pnlStatus->isVisible());
            EXPECT_TRUE(form->cmdMakeFile->isEnabled());
        } else {
            // Deleting the owner deletes the window in the middle of its upload, which must end
            // the request without waiting for the service, since the peer is never released.
            owner.reset();
            EXPECT_TRUE(form.isNull());
            QCoreApplication::processEvents();   // what the worker posted goes nowhere
        }
        // The exact list matters: the question and the close refusal, and nothing after them, so a
        // cancelled upload reports neither success nor failure.
        EXPECT_EQ(shownTexts(), (QStringList{question + "\n\nNote that you must be connected to the internet before "
                                                        "clicking 'Yes'",
                                             refusal}));
        EXPECT_EQ(saveOffers, 0);
        EXPECT_FALSE(QFileInfo::exists(folder + "/received.zip"));
        EXPECT_TRUE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        // The request's line may be in whichever file the log went to, so the files are joined
        // before the search.
        QString log;
        for (const QString &name : QDir(logs).entryList(QDir::Files))
            log += QString::fromUtf8(testsupport::readFile(logs + "/" + name));
        EXPECT_TRUE(log.contains("Exit cWinINET:SendRequest - Cancelled")) << log.toStdString();
    }
}

TEST_F(SupportWindowTest, CloseAndEscAreRefusedDuringARun)
{
    std::unique_ptr<frmSupportFile> form = window();
    form->txtReason->setPlainText("Wire stopped");
    form->txtSupportID->setText("1");
    // Starts as the failing value, so the check holds only if the handler really ran during the
    // run.
    bool closedDuringRun = true;
    // The direct connection runs the handler inside the emit, so both attempts to close happen
    // while the run is busy.
    QObject::connect(&form->Generator(), &SupportFileGenerator::CreateStarted, form.get(), [&] {
        form->close();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &escape);
        closedDuringRun = !form->isVisible();
    }, Qt::DirectConnection);
    testsupport::prompts().clear();
    // One Ok for the refusal of close(), one for the refusal of Esc, and then the upload question.
    // With one answer fewer, the No would go to a refusal box.
    testsupport::prompts().queueAnswer(PromptAnswer::Ok);
    testsupport::prompts().queueAnswer(PromptAnswer::Ok);
    testsupport::prompts().queueAnswer(PromptAnswer::No);   // no upload
    form->cmdMakeFile_Click();
    EXPECT_FALSE(closedDuringRun);
    const QString refusal = "You cannot close this window while a support file is being generated/uploaded";
    EXPECT_EQ(shownTexts().count(refusal), 2);
    // Idle again, Esc closes.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &escape);
    EXPECT_FALSE(form->isVisible());
}

// Cart 42 can be exported and cart 43 cannot, so the run fails with one archive already made, and
// that one has to go as well.
TEST_F(SupportWindowTest, AFailedCartExportStopsTheRunAndLeavesNoArchive)
{
    ASSERT_NO_FATAL_FAILURE(addCart(42, "Headlines"));
    ASSERT_NO_FATAL_FAILURE(addCart(43, "Sport"));
    // An unrelated file named as a cart archive would be beside the cart's audio.
    ASSERT_TRUE(testsupport::writeFile(general.MediaFolder() + "/42.zip", "someone else's file"));
    std::unique_ptr<frmSupportFile> form = window();
    form->txtReason->setPlainText("Wire stopped");
    form->txtSupportID->setText("1");
    form->chkSendCart->click();
    addCartThroughBox(*form, "42");
    addCartThroughBox(*form, "43");
    ASSERT_EQ(form->listCarts->count(), 2);
    // Removed only now, because Add Cart refuses a cart without an audio file and 43 would never
    // have been listed.
    QFile::remove(audio().GetCartFilePath("43"));   // gone since it was listed
    // Taken after the removal and with 42.zip in place, so it shows just what the run itself
    // changes.
    const QStringList mediaBefore = mediaFolderFiles();
    QSignalSpy started(&form->Generator(), &SupportFileGenerator::CreateStarted);
    testsupport::prompts().clear();
    form->cmdMakeFile_Click();
    // The single box also proves that the run ended before the upload offer.
    EXPECT_EQ(shownTexts(), QStringList{"Cart 43 could not be included"});
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(mediaFolderFiles(), mediaBefore);
    // The list of names above would not notice a 42.zip that was overwritten, so its contents are
    // compared too.
    EXPECT_EQ(testsupport::readFile(general.MediaFolder() + "/42.zip"), "someone else's file");
    EXPECT_TRUE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(form->pnlStatus->isVisible());
    EXPECT_TRUE(form->cmdMakeFile->isEnabled());
}

} // namespace

namespace {

// The window as the program opens it, from a loaded main window, and the program's close during its
// upload: the close goes through, and the window's end with the main window cancels the upload.
using SupportWindowInTheProgramTest = frametest::LoadedMainTest;

TEST_F(SupportWindowInTheProgramTest, AProgramCloseDuringAnUploadEndsItWithTheWindow)
{
    const QString logs = testsupport::makeScratchFolder("logs");
    GeneralFunctions::SetDebugPath(logs);
    GeneralFunctions::SetDebugLevel(-1);
    supporttest::saveDetails(QStringLiteral("Ann Editor"), QStringLiteral("ann@example.org"));
    const QString folder = testsupport::makeScratchFolder("service");
    supporttest::HoldingPeer peer;
    ASSERT_GT(peer.port(), 0);
    const std::unique_ptr<testsupport::LoopbackServer> service = supporttest::startSupportService(folder, peer.port());
    ASSERT_GT(service->port(), 0) << service->errors().toStdString();
    supporttest::uploadTo(*service);
    // The main window opens the support window through this callback and passes itself as owner,
    // which is why findChild below can find it.
    main->SetSupportFileOpener([](QWidget *owner) { ShowSupportFileWindow(owner); });
    main->mnuCreateSupportFile->trigger();
    QPointer<frmSupportFile> form = main->findChild<frmSupportFile *>();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->pnlStatus->isVisible());
    form->txtReason->setPlainText("Wire stopped");
    form->txtSupportID->setText("9");
    testsupport::prompts().clear();
    testsupport::prompts().queueAnswer(PromptAnswer::Yes);   // upload
    form->cmdMakeFile_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.held(); }, 60000));

    // Made before the close is requested, since the signal may come before that call returns.
    QSignalSpy finished(main.get(), &frmMain::ShutdownFinished);
    testsupport::prompts().clear();
    main->RequestSystemClose();
    // wait() looks only for a new signal, so one that has already come must be counted first, or
    // the test would wait for a second that never comes.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(60000)) << "the program did not close";
    // Destroying the main window takes its child with it, and the QPointer shows that the window
    // really went.
    main.reset();
    EXPECT_TRUE(form.isNull());
    // Gives anything still posted by the upload its chance to run, so a late result box would be
    // recorded before the check below.
    QCoreApplication::processEvents();
    // The program's close may meet the window's refusal (the questions have ended: it is not shown); no result
    // of the upload follows.
    for (const platform::PromptRecord &record : testsupport::prompts().shown())
        EXPECT_FALSE(record.text.startsWith("You can not upload") || record.text.startsWith("Your Support File"))
            << record.text.toStdString();
    // The peer was never released, so the service never came to store the file.
    EXPECT_FALSE(QFileInfo::exists(folder + "/received.zip"));
    QString log;
    for (const QString &name : QDir(logs).entryList(QDir::Files))
        log += QString::fromUtf8(testsupport::readFile(logs + "/" + name));
    // On failure only the end of the log is printed, since the whole program has been writing to
    // it.
    EXPECT_TRUE(log.contains("Exit cWinINET:SendRequest - Cancelled")) << log.right(3000).toStdString();
}

} // namespace
