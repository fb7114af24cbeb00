// The quick web browser, offscreen with scripted prompts and file chooser: which addresses are local,
// remote pages fetched with GET and POST from a loopback server (and nothing else fetched), saving edited
// pages, the close question when the save fails, the property toggles, Esc, and Navigate writing nothing.
#include "capture/support/frmQuickWebBrowser.h"
#include "common/CommonHelpers.h"
#include "common/uWebBrowser.h"
#include "ScriptedPrompter.h"
#include "tests/capture/support/PrintTestSupport.h"

#include "LoopbackServer.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>

using platform::PromptAnswer;

namespace {

// GET /page answers a page that names an image and a style sheet; POST answers a thank-you page. Every
// request's method and path is appended to requests.txt, a POST's body and Content-Type kept. GET /stall
// sends the start of a long page and stalls until the client goes: "heldN" is made once it stalls, "goneN"
// once the client has gone (N counts the stalls).
std::unique_ptr<testsupport::LoopbackServer> startPageServer(const QString &folder)
{
    static const char *script = R"(
import sys, os, http.server
folder = sys.argv[1]
stalls = 0
class Handler(http.server.BaseHTTPRequestHandler):
    def note(self):
        open(os.path.join(folder, 'requests.txt'), 'a').write(self.command + ' ' + self.path + '\n')
    def answer(self, body):
        self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def stall(self):
        global stalls
        stalls += 1
        self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', '100000')
        self.end_headers()
        self.wfile.write(b'<p>The start')
        self.wfile.flush()
        open(os.path.join(folder, 'held%d' % stalls), 'w').close()
        # A client that closes with the page's start still unread resets the line: that is going too.
        try:
            while self.rfile.read(1):
                pass
        except ConnectionResetError:
            pass
        open(os.path.join(folder, 'gone%d' % stalls), 'w').close()
        self.close_connection = True
    def do_GET(self):
        if self.path == '/stall':
            return self.stall()
        self.note()
        self.answer('<html><head><link rel="stylesheet" href="/style.css"></head><body><h1>Wire desk</h1>'
                    '<img src="/logo.png"><p>Caf\u00e9 news</p></body></html>'.encode('utf-8'))
    def do_POST(self):
        self.note()
        body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        open(os.path.join(folder, 'body.bin'), 'wb').write(body)
        open(os.path.join(folder, 'type.txt'), 'w').write(self.headers.get('Content-Type', ''))
        self.answer(b'<html><body><p>Thanks for the form</p></body></html>')
)";
    // The folder becomes the script's first argument, so the server writes its files where the
    // test looks for them. The caller owns the server and stops it by letting go of the pointer.
    return testsupport::startHandlerServer(script, {folder});
}

// GoogleTest makes a new fixture object for each test, so the window member starts out fresh every
// time and stays hidden until a test shows it. Tests that close or delete several windows create
// their own instead.
class QuickWebBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::prompts().clear();
        folder = testsupport::makeScratchFolder(QStringLiteral("browser"));
    }
    // A picker may refer to local variables of the test that has just ended, so it is removed
    // before anything can call it again.
    void TearDown() override { testsupport::prompts().setFilePicker({}); }

    // The bar has to be named along with the key, because both toolbars have a button called
    // "save".
    QAction *button(QToolBar *bar, const char *key) { return window.button(bar, QString::fromLatin1(key)); }

    // A web page comes from the event loop after Navigate has returned.
    void navigateAndWait(const QString &caption, const QString &address, const QString &post)
    {
        // The spy must exist before Navigate is called: a local page completes inside that call,
        // and a spy made afterwards would miss the signal and wait the full minute.
        QSignalSpy completed(window.wbBrowser, &uWebBrowser::NavigateComplete);
        window.Navigate(caption, address, post);
        // A count above zero means the page was complete on return, and waiting for a further
        // signal would then fail. A failed ASSERT leaves only this helper; the calling test goes
        // on.
        ASSERT_TRUE(completed.count() > 0 || completed.wait(60000)) << address.toStdString();
    }

    // Opens a local page with editing offered, switches edit mode on and types into it.
    void editPage(const QString &path, const QString &typed)
    {
        // Editing has to be offered before the edit button is used. The button can be pressed
        // right after Navigate because a local page is loaded by the time that call returns.
        window.SetEditable(true);
        window.Navigate(QStringLiteral("Local"), path, {});
        button(window.toolButtons, "edit")->trigger();
        ASSERT_TRUE(window.wbBrowser->EditMode());
        QTextCursor cursor(window.wbBrowser->document());
        // Typing at the end puts the text inside the last paragraph, so "Flood" and " warning"
        // become one paragraph.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(typed);
    }

    QString folder;
    frmQuickWebBrowser window;
};

TEST_F(QuickWebBrowserTest, LocalAddressesMayBeEditedAndWebAddressesMayNot)
{
    const QString file = folder + QStringLiteral("/page.htm");
    testsupport::writeFile(file, "<p>Local</p>");
    // A full path, a file address, a drive letter and a network share count as local, judged by
    // their form alone, whether or not the file exists. A bare file name does not, since it has no
    // folder to start from.
    struct Case
    {
        QString address;
        bool local;
    } cases[] = {{file, true},
                 {QStringLiteral("file://") + file, true},
                 {QStringLiteral("C:\\News\\page.htm"), true},
                 {QStringLiteral("\\\\server\\share\\page.htm"), true},
                 {QStringLiteral("http://127.0.0.1:1/page"), false},
                 {QStringLiteral("https://example.org/"), false},
                 {QStringLiteral("page.htm"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(frmQuickWebBrowser::IsLocalAddress(c.address), c.local);
        navigateAndWait(QStringLiteral("Caption"), c.address, {});
        // The button follows the address alone here: this test never calls SetEditable.
        EXPECT_EQ(button(window.toolButtons, "edit")->isEnabled(), c.local);
        EXPECT_EQ(window.CurrentPage(), c.address);
        // Done means that the attempt has ended, not that a page was found, so it also holds for
        // rows whose address leads nowhere.
        EXPECT_TRUE(window.wbBrowser->NavigateDone());
    }
    // The path already begins with a slash on Unix, so the address has three slashes there and
    // still opens the same file.
    window.Navigate(QStringLiteral("Local"), QStringLiteral("file://") + file, {});
    EXPECT_EQ(window.wbBrowser->PlainText(), QStringLiteral("Local"));
    EXPECT_EQ(window.lblCaption->text(), QStringLiteral("Local"));
}

TEST_F(QuickWebBrowserTest, WebPagesComeByGetOrPostAndNothingElseIsFetched)
{
    auto server = startPageServer(folder);
    // A port of 0 means that the server did not start, and its own error output then explains why.
    ASSERT_GT(server->port(), 0) << server->errors().toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server->port());

    // Empty form data makes the request a GET; the text passed further down turns the next one
    // into a POST.
    navigateAndWait(QStringLiteral("Wire"), base + QStringLiteral("/page"), {});
    EXPECT_TRUE(window.wbBrowser->PlainText().contains(QStringLiteral("Café news")));
    navigateAndWait(QStringLiteral("Form"), base + QStringLiteral("/form"), QStringLiteral("name=Zoë&desk=news"));
    EXPECT_TRUE(window.wbBrowser->PlainText().contains(QStringLiteral("Thanks for the form")));

    // In Windows-1252 "ë" is the single byte EB, where UTF-8 would send C3 AB. The "&" and "="
    // arrive as they were given, without percent escapes.
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/body.bin")), QByteArray("name=Zo\xeb&desk=news"))
        << "the form data goes as Windows-1252";
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/type.txt")), QByteArray("application/x-www-form-urlencoded"));
    // The whole log is compared, so a fetch of the image or the style sheet would show up as an
    // extra line such as "GET /logo.png".
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/requests.txt")), QByteArray("GET /page\nPOST /form\n"))
        << "no image or style sheet was asked for";

    // A server that is gone gives a page that says so.
    server.reset();
    navigateAndWait(QStringLiteral("Gone"), base + QStringLiteral("/page"), {});
    EXPECT_TRUE(window.wbBrowser->PlainText().startsWith(QStringLiteral("The page could not be fetched")));
}

// A web page is fetched on a worker: Navigate returns at once, with no event handled inside it, while the
// server still holds the page back. Closing or deleting the window then ends the transfer, and nothing of
// it comes back to the window.
TEST_F(QuickWebBrowserTest, AWindowClosedWhileItsPageStallsEndsTheTransfer)
{
    auto server = startPageServer(folder);
    ASSERT_GT(server->port(), 0) << server->errors().toStdString();
    const QString stall = QStringLiteral("http://127.0.0.1:%1/stall").arg(server->port());
    // The order of the passes matters: the server numbers its stalls, so the closed window belongs
    // to held1 and gone1 and the deleted one to held2 and gone2.
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "closed");
        const QString number = QString::number(deleted ? 2 : 1);
        // The window is held by a pointer so that the second pass can destroy it in the middle of
        // the transfer.
        auto browser = std::make_unique<frmQuickWebBrowser>();
        QSignalSpy completed(browser->wbBrowser, &uWebBrowser::NavigateComplete);
        bool timerRan = false;
        // A zero timer fires as soon as any event loop runs on this thread, so it would give away
        // a Navigate that waits by handling events.
        QTimer::singleShot(0, [&] { timerRan = true; });
        browser->Navigate(QStringLiteral("Stall"), stall, {});
        EXPECT_FALSE(timerRan) << "an event ran inside Navigate";
        EXPECT_EQ(completed.count(), 0);
        // The wait runs the event loop, so anything the worker had to deliver could reach the
        // window meanwhile. By now the start of the page has been sent, and the next check shows
        // that a part of a page does not count as complete.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/held") + number); }, 60000));
        EXPECT_EQ(completed.count(), 0);
        if (deleted) {
            // The spy outlives its sender: Qt drops the connection along with the window, and the
            // count can still be read.
            browser.reset();
        } else {
            // Nothing was edited, so the window closes without a question.
            EXPECT_TRUE(browser->close());
            EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy pointer stays after the close";
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/gone") + number); }, 60000))
            << "the transfer goes on";
        // Gives a result that the worker may have queued just before it stopped the chance to
        // arrive, so that the last count would notice it.
        QCoreApplication::processEvents();
        EXPECT_EQ(completed.count(), 0);
    }
}

TEST_F(QuickWebBrowserTest, NavigateWritesNothingIntoAMissingOrEmptyFile)
{
    const QString missing = folder + QStringLiteral("/missing.htm");
    const QString empty = folder + QStringLiteral("/empty.txt");
    testsupport::writeFile(empty, {});
    // Both cases show the same placeholder text, which belongs to the view alone: the missing file
    // must not come into being and the empty one must keep its size of 0.
    for (const QString &path : {missing, empty}) {
        SCOPED_TRACE(path.toStdString());
        window.Navigate(QStringLiteral("Empty"), path, {});
        EXPECT_EQ(window.wbBrowser->PlainText(), uWebBrowser::EmptyPageText());
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

// The edited page goes back into its file in the format of its extension, followed by a line break;
// another extension writes nothing; either way "save" is off again.
TEST_F(QuickWebBrowserTest, SavesAnEditedPageByItsExtension)
{
    // The upper-case name shows that the extension is compared without regard to letter case. The
    // .xml row turns "save" off like the others but leaves the file as it was.
    struct Case
    {
        const char *name;
        QByteArray original;
        bool written;
        bool html;
    } cases[] = {{"story.htm", "<html><body><p>Flood</p></body></html>", true, true},
                 {"STORY.HTML", "<p>Flood</p>", true, true},
                 {"story.txt", "Flood", true, false},
                 {"story.xml", "<p>Flood</p>", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
        testsupport::writeFile(path, c.original);
        // Every row goes through the same window, so each one also shows that a new page replaces
        // the edited one before it.
        editPage(path, QStringLiteral(" warning"));
        ASSERT_TRUE(button(window.toolButtons, "save")->isEnabled()) << "the change enables save";
        window.toolButtons_ButtonClick(QStringLiteral("SAVE"));
        EXPECT_FALSE(button(window.toolButtons, "save")->isEnabled());
        const QString saved = QString::fromUtf8(testsupport::readFile(path));
        if (!c.written) {
            EXPECT_EQ(saved.toUtf8(), c.original);
            continue;
        }
        EXPECT_TRUE(saved.endsWith(QStringLiteral("\r\n")));
        if (c.html) {
            EXPECT_FALSE(saved.contains(QStringLiteral("<body"))) << "only the body's inner HTML";
            EXPECT_TRUE(saved.contains(QStringLiteral("Flood warning</p>"))) << saved.toStdString();
        } else {
            EXPECT_EQ(saved, QStringLiteral("Flood warning\r\n"));
        }
        // The edit button is a toggle, so edit mode is switched off here before the next row's
        // editPage presses it again. The row that writes nothing skips this step, which does no
        // harm because it is the last.
        button(window.toolButtons, "edit")->trigger();
    }
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

// The page's file turned into a folder: the save cannot open it. Yes closes only once saved.
TEST_F(QuickWebBrowserTest, TheCloseQuestionKeepsTheWindowWhenTheSaveFails)
{
    // "boxes" counts the prompts of one close: the question alone gives 1, and a Yes whose save
    // fails adds the error message, which makes 2.
    struct Case
    {
        const char *name;
        PromptAnswer answer;
        bool closes;
        int boxes;
    } cases[] = {{"yes, save fails", PromptAnswer::Yes, false, 2},
                 {"cancel", PromptAnswer::Cancel, false, 1},
                 {"no", PromptAnswer::No, true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::prompts().clear();
        frmQuickWebBrowser browser;
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".htm");
        testsupport::writeFile(path, "<p>Vote</p>");
        browser.SetEditable(true);
        browser.show();
        browser.Navigate(QStringLiteral("Local"), path, {});
        browser.button(browser.toolButtons, QStringLiteral("edit"))->trigger();
        // A new cursor stands at the start of the document, so the text becomes "Late Vote".
        QTextCursor(browser.wbBrowser->document()).insertText(QStringLiteral("Late "));
        // The swap has to wait until the page is loaded and edited, since the window could not
        // have read its page from a folder.
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkdir(path));

        // The answer must be queued first, because the question is asked and answered inside
        // close().
        testsupport::prompts().queueAnswer(c.answer);
        EXPECT_EQ(browser.close(), c.closes);
        EXPECT_EQ(browser.Loaded(), !c.closes);
        const QList<platform::PromptRecord> shown = testsupport::prompts().shown();
        // The records are indexed below, so a wrong count has to end the test here.
        ASSERT_EQ(shown.size(), c.boxes);
        EXPECT_EQ(shown[0].text, QStringLiteral("Do you want to save your changes?"));
        EXPECT_EQ(shown[0].buttons, platform::PromptButtons::YesNoCancel);
        if (c.boxes == 2)
            EXPECT_TRUE(shown[1].text.startsWith(QStringLiteral("There was a problem saving the file to ") + path));
        if (!c.closes) {
            EXPECT_TRUE(browser.wbBrowser->PlainText().contains(QStringLiteral("Late Vote"))) << "the edits stay";
            EXPECT_TRUE(browser.button(browser.toolButtons, QStringLiteral("save"))->isEnabled());
            // The window still holds unsaved edits and asks again on the next close. Answering No
            // lets it go before the loop creates the next one.
            testsupport::prompts().queueAnswer(PromptAnswer::No);
            EXPECT_TRUE(browser.close());
        }
    }
}

TEST_F(QuickWebBrowserTest, PropertiesShowTheToolbarsAndDisableTheirButtons)
{
    window.show();
    // Asks whether a widget would show inside the window, so a bar hidden by its parent band
    // counts as hidden too.
    const auto visible = [this](QWidget *widget) { return widget->isVisibleTo(&window); };
    EXPECT_FALSE(visible(window.bandTools));
    EXPECT_FALSE(window.Editable() || window.Emailable() || window.Printable());

    // Setting the first property brings up the band, but of the two bars only the one that the
    // property belongs to.
    window.SetPrintable(true);
    EXPECT_TRUE(visible(window.bandTools));
    EXPECT_TRUE(visible(window.toolPrint));
    EXPECT_FALSE(visible(window.toolButtons));
    EXPECT_TRUE(button(window.toolPrint, "print")->isVisible());

    // Writing False disables "email" and also "save" on the print bar, although the bar itself
    // stays in view.
    window.SetEmailable(false);
    EXPECT_FALSE(window.Emailable());
    EXPECT_TRUE(window.Printable()) << "reading or writing one property leaves the others";
    EXPECT_FALSE(button(window.toolPrint, "email")->isEnabled());
    EXPECT_FALSE(button(window.toolPrint, "save")->isEnabled());
    window.SetEmailable(true);
    EXPECT_TRUE(window.Emailable());
    EXPECT_FALSE(button(window.toolPrint, "email")->isEnabled()) << "True never enables again";

    // "print" disappears, but Emailable is still True and keeps the bar itself in view.
    window.SetPrintable(false);
    EXPECT_FALSE(button(window.toolPrint, "print")->isVisible());
    EXPECT_TRUE(visible(window.toolPrint)) << "still there for Emailable";

    const QString path = folder + QStringLiteral("/page.htm");
    testsupport::writeFile(path, "<p>Page</p>");
    // Leaves an unsaved change in the page, so the steps that follow show what SetEditable does to
    // a "save" button that is enabled.
    editPage(path, QStringLiteral("x"));
    EXPECT_TRUE(visible(window.toolButtons));
    EXPECT_TRUE(button(window.toolButtons, "save")->isEnabled());
    window.SetEditable(false);
    EXPECT_FALSE(visible(window.toolButtons));
    EXPECT_FALSE(button(window.toolButtons, "save")->isEnabled());
    // The bar returns with "save" still off: the earlier change does not enable it again, only a
    // new one does, as the insertion below shows.
    window.SetEditable(true);
    EXPECT_TRUE(visible(window.toolButtons));
    EXPECT_FALSE(button(window.toolButtons, "save")->isEnabled()) << "until the page changes";
    QTextCursor(window.wbBrowser->document()).insertText(QStringLiteral("y"));
    EXPECT_TRUE(button(window.toolButtons, "save")->isEnabled());
    // Saves the last change, so that the window has nothing pending when the fixture destroys it.
    window.toolButtons_ButtonClick(QStringLiteral("save"));
}

TEST_F(QuickWebBrowserTest, PrintBarSaveCopiesThePageToTheChosenFile)
{
    const QString page = folder + QStringLiteral("/page.htm");
    testsupport::writeFile(page, "<p>Original page</p>");
    window.SetPrintable(true);
    window.Navigate(QStringLiteral("Local"), page, {});
    QStringList offered;
    // The expectations sit inside the picker, so they are checked on both presses. It returns a
    // name without an extension, and the file is then found as copy.htm.
    testsupport::prompts().setFilePicker([&](QWidget *, FileChooserMode mode, const QString &, const QString &start, const QString &filter) {
        EXPECT_EQ(mode, FileChooserMode::Save);
        EXPECT_TRUE(filter.contains(QStringLiteral("*.htm")));
        offered << start;
        return folder + QStringLiteral("/copy");
    });
    window.toolPrint_ButtonClick(QStringLiteral("save"));
    // The second press uses another letter case, which the lookup ignores, and shows which name is
    // offered after a first save.
    window.toolPrint_ButtonClick(QStringLiteral("Save"));
    // The file's own bytes are copied: the result has none of the markup that Qt would add when
    // writing out its document.
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/copy.htm")), QByteArray("<p>Original page</p>"));
    // Has to stop the test on a wrong count, because the second entry is read next.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[1], folder + QStringLiteral("/copy.htm")) << "the name chosen is offered again";
    window.toolPrint_ButtonClick(QStringLiteral("email"));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

TEST_F(QuickWebBrowserTest, PrintSendsThePageThroughThePrintDialog)
{
    const QString page = folder + QStringLiteral("/page.htm");
    testsupport::writeFile(page, "<h1>Noon bulletin</h1><p>Flood on the A1</p>");
    const QString pdf = folder + QStringLiteral("/page.pdf");
    window.SetPrintable(true);
    window.Navigate(QStringLiteral("Local"), page, {});
    int asked = 0;
    // Counts how often it is asked, so that a dialog shown twice for one print would be noticed.
    // The false in its answer asks for the whole page rather than a selection.
    testsupport::prompts().setPrintPicker([&](QWidget *, const QString &, bool)
        -> std::optional<platform::PrintChoice> {
        ++asked;
        return platform::PrintChoice{false, pdf};
    });
    window.toolPrint_ButtonClick(QStringLiteral("print"));
    // While a picker is installed it answers in place of the dialog, so it has to go before the
    // second half can reach the real one.
    testsupport::prompts().setPrintPicker({});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(printtest::pdfText(pdf).contains(QStringLiteral("Flood on the A1")));

    // The real dialog, without a printer installed, prints into a PDF file as well.
    const QString chosen = folder + QStringLiteral("/chosen.pdf");
    printtest::PrintDialogSeen seen;
    // Armed before the click, since the dialog is opened and finished within it.
    printtest::printNextDialogInto(chosen, seen);
    window.toolPrint_ButtonClick(QStringLiteral("print"));
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(printtest::pdfText(chosen).contains(QStringLiteral("Flood on the A1")));
}

TEST_F(QuickWebBrowserTest, EscClosesAndTheSizeStaysWithinItsLimits)
{
    window.show();
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.minimumSize(), QSize(333, 333));
    EXPECT_EQ(window.maximumSize(), QSize(6000, 6000));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the browser inside the window, where the focus would be, and not to the
    // window itself, so this also shows that Esc works from there. sendEvent delivers at once,
    // which is why the event can live on the stack.
    QApplication::sendEvent(window.wbBrowser, &escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Loaded());
    // Closing has unloaded the window, so the call must leave even the caption alone, which a
    // working Navigate sets for a missing file too.
    window.Navigate(QStringLiteral("Late"), folder + QStringLiteral("/late.htm"), {});
    EXPECT_EQ(window.lblCaption->text(), QString()) << "nothing happens once unloaded";
}

} // namespace
