// The print preview, offscreen with scripted prompts, file choosers and print dialog: captions, missing
// and empty files, the rich text round trip, saving by extension, refresh, printing the whole text or
// the selection into a real PDF, the real print dialog printing into a PDF without a printer, a failed
// save and the floating window.
#include "capture/support/RichTextCodec.h"
#include "capture/support/frmPrintPreview.h"
#include "common/CommonHelpers.h"
#include "ScriptedPrompter.h"
#include "tests/capture/support/PrintTestSupport.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPrinterInfo>
#include <QTextBlock>
#include <QTimer>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>


namespace {

// Each test builds its own preview window, drives it through its public calls and reads the result
// from the text box, the window state, the files written or the prompter's record. The helpers put
// source files into a fresh scratch folder and answer the save chooser in place of a user. The
// prompter outlives the tests, so SetUp empties its record, and TearDown removes the pickers a
// test has installed.
class PrintPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Several tests count the prompts shown or expect none, so messages from an earlier test
        // must not be left in the record.
        testsupport::prompts().clear();
        folder = testsupport::makeScratchFolder(QStringLiteral("preview"));
    }
    void TearDown() override
    {
        // Some pickers capture a test's local variables by reference, and those are gone once the
        // test body has returned, so no picker may stay installed for the next test.
        testsupport::prompts().setFilePicker({});
        testsupport::prompts().setPrintPicker({});
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + QLatin1Char('/') + name;
        // ASSERT_TRUE would not compile here, because its bare return does not fit a function that
        // returns a QString.
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }

    // Saves through the toolbar into path, as if the user chose it.
    void saveAs(frmPrintPreview &window, const QString &path)
    {
        // The path is captured by value because the picker stays installed after this helper has
        // returned.
        testsupport::prompts().setFilePicker([path](QWidget *, FileChooserMode, const QString &, const QString &, const QString &) { return path; });
        window.toolButtons_ButtonClick(QStringLiteral("SAVE"));
    }

    // Has no trailing slash, so a file name is joined to it with one.
    QString folder;
    // Starts false and goes with each show, except in the floating test, which passes a variable
    // of its own.
    bool floating = false;
};

// One table covers both ways in, with a new window for each row so that no title or text carries
// over. Without a caption a text is titled "Print Preview", while a file's path is added after a
// dash. A missing file leaves the window hidden with its default title.
TEST_F(PrintPreviewTest, CaptionsAndFilesThatAreMissingOrEmpty)
{
    const QString empty = write(QStringLiteral("empty.txt"), {});
    // Braces mark groups in rich text, so they show here that a plain file is taken literally. The
    // CR LF pair is expected back as a single line feed.
    const QString plain = write(QStringLiteral("notes.txt"), "Council meets at {noon}\r\nVote at 3");
    struct Case
    {
        const char *name;
        bool file;
        QString source;
        QString caption;
        bool shown;
        QString title;
        QString text;
    } cases[] = {
        {"text, no caption", false, QStringLiteral("Flood warning"), {}, true, QStringLiteral("Print Preview"), QStringLiteral("Flood warning")},
        {"text with caption", false, QStringLiteral("x"), QStringLiteral("Story"), true, QStringLiteral("Story"), QStringLiteral("x")},
        {"file, no caption", true, plain, {}, true, QStringLiteral("Print Preview - ") + plain, QStringLiteral("Council meets at {noon}\nVote at 3")},
        {"empty file", true, empty, QStringLiteral("Empty"), true, QStringLiteral("Empty"), QString()},
        {"missing file", true, folder + QStringLiteral("/gone.rtf"), {}, false, QStringLiteral("Print Preview"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frmPrintPreview window;
        if (c.file)
            window.DisplayFile(c.source, c.caption, 0, floating);
        else
            window.DisplayText(c.source, c.caption, 0, floating);
        EXPECT_EQ(window.isVisible(), c.shown);
        EXPECT_EQ(window.windowTitle(), c.title);
        EXPECT_EQ(window.rtfFile->toPlainText(), c.text);
        // The caret must be at the start with nothing selected, because a selection makes the
        // print dialog offer to print just that part.
        EXPECT_EQ(window.rtfFile->textCursor().position(), 0);
        EXPECT_FALSE(window.rtfFile->textCursor().hasSelection());
        window.close();
    }
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty()) << "a missing file is not reported";
    frmPrintPreview window;
    EXPECT_EQ(window.rtfFile->font().family(), QStringLiteral("Arial"));
    // The size is read as a fraction, since the whole-number pointSize() could not tell 8.25 from
    // a neighbouring size.
    EXPECT_DOUBLE_EQ(window.rtfFile->font().pointSizeF(), 8.25);
}

// Bold, italic, underline, a tab, a line break and characters inside and outside Windows-1252.
TEST_F(PrintPreviewTest, RichTextRoundTripKeepsFormatsAndCharacters)
{
    // The document is built in memory, written as rich text and read into a second document, so
    // the writer and the reader are checked against each other. The byte checks in between keep an
    // error that both share from passing.
    QTextDocument original;
    QTextCursor cursor(&original);
    QTextCharFormat bold, italic, underlined;
    bold.setFontWeight(QFont::Bold);
    italic.setFontItalic(true);
    underlined.setFontUnderline(true);
    cursor.insertText(QStringLiteral("Café "), bold);
    // The braces and the backslash are rich text syntax, so the writer has to escape them or the
    // reader would take them for groups and control words.
    cursor.insertText(QStringLiteral("€5\tΩ {x} \\"), italic);
    // A line separator breaks the line inside the same block, while insertBlock below starts a new
    // paragraph, so both kinds of break are written.
    cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("under"), underlined);
    cursor.insertBlock();
    // The empty format is passed explicitly, otherwise the underline of the previous run would
    // carry on into this block.
    cursor.insertText(QStringLiteral("plain"), QTextCharFormat());

    const QByteArray rtf = RichTextCodec::Write(original);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    EXPECT_TRUE(rtf.contains("Caf\\'e9")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\'80")) << "the euro sign is a Windows-1252 byte";
    // 937 is the decimal value of U+03A9, and the question mark is the substitute for readers that
    // do not know Unicode escapes.
    EXPECT_TRUE(rtf.contains("\\u937?")) << "Omega is outside Windows-1252";
    QTextDocument read;
    ASSERT_TRUE(RichTextCodec::Read(rtf, read));
    EXPECT_EQ(read.toPlainText(), original.toPlainText());
    struct Probe
    {
        QString text;
        bool bold, italic, underline;
    } probes[] = {{QStringLiteral("Café"), true, false, false}, {QStringLiteral("€5"), false, true, false},
                  {QStringLiteral("under"), false, false, true}, {QStringLiteral("plain"), false, false, false}};
    for (const Probe &probe : probes) {
        SCOPED_TRACE(probe.text.toStdString());
        // The found cursor selects the match, and charFormat() reports the character just before
        // its position, so the last character of each probe is the one tested: for "€5" that is
        // the "5".
        const QTextCursor found = read.find(probe.text);
        ASSERT_FALSE(found.isNull());
        const QTextCharFormat format = found.charFormat();
        EXPECT_EQ(format.fontWeight() >= QFont::Bold, probe.bold);
        EXPECT_EQ(format.fontItalic(), probe.italic);
        EXPECT_EQ(format.fontUnderline(), probe.underline);
    }
}

TEST_F(PrintPreviewTest, RichTextFromElsewhereSkipsItsHeaderAndHiddenGroups)
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
                           "{\\*\\generator Writer;}{\\info{\\title Secret}}\\f0\\fs20 "
                           "Head\\b line\\b0\\par Body\\uc2\\u8364 \\'80\\'80 end\\tab x\\line y}";
    const QString path = write(QStringLiteral("wire.rtf"), rtf);
    frmPrintPreview window;
    window.DisplayFile(path, {}, 0, floating);
    // The raw text is compared because it keeps paragraph and line separators apart, where
    // toPlainText() turns both into a line feed.
    EXPECT_EQ(window.rtfFile->document()->toRawText(),
              QStringLiteral("Headline") + QChar::ParagraphSeparator + QStringLiteral("Body€ end\tx") + QChar::LineSeparator + QStringLiteral("y"));
    EXPECT_EQ(window.rtfFile->document()->find(QStringLiteral("line")).charFormat().fontWeight(), QFont::Bold);
    // A file cut short still shows what it holds.
    window.DisplayFile(write(QStringLiteral("cut.rtf"), "{\\rtf1{\\fonttbl{\\f0 Arial;}}Cut \\b short\\'"), {}, 0, floating);
    EXPECT_EQ(window.rtfFile->toPlainText(), QStringLiteral("Cut short"));
    // Something that only looks like rich text further in is plain text.
    const QString fake = write(QStringLiteral("fake.rtf"), "Dear desk, {\\rtf1 is not here");
    // The name ends in .rtf, yet the text is shown as it stands: the content decides how a file is
    // read, not its extension.
    window.DisplayFile(fake, {}, 0, floating);
    EXPECT_EQ(window.rtfFile->toPlainText(), QStringLiteral("Dear desk, {\\rtf1 is not here"));
}

TEST_F(PrintPreviewTest, SavesRichTextByExtensionInAnyLetterCase)
{
    frmPrintPreview window;
    // The pound sign is one Windows-1252 byte but two bytes in UTF-8, so reading the plain files
    // back also checks their encoding.
    window.DisplayText(QStringLiteral("Storm £ tonight"), {}, 0, floating);
    struct Case
    {
        // Only the last extension counts, so "f.rtf.txt" is plain, and a name without an extension
        // is saved as plain text under exactly that name.
        const char *name;
        bool rich;
    } cases[] = {{"a.rtf", true}, {"b.RTF", true}, {"c.Rtf", true}, {"d.txt", false}, {"e", false}, {"f.rtf.txt", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
        saveAs(window, path);
        const QByteArray saved = testsupport::readFile(path);
        if (c.rich) {
            EXPECT_TRUE(RichTextCodec::IsRichText(saved));
            QTextDocument read;
            ASSERT_TRUE(RichTextCodec::Read(saved, read));
            EXPECT_EQ(read.toPlainText(), QStringLiteral("Storm £ tonight"));
        } else {
            EXPECT_EQ(QString::fromUtf8(saved), QStringLiteral("Storm £ tonight"));
        }
    }
    // The save dialog starts at the previewed file's name; a cancel writes nothing.
    const QString source = write(QStringLiteral("bulletin.txt"), "Noon bulletin");
    window.DisplayFile(source, {}, 0, floating);
    QString offered;
    // An empty path from the chooser stands for a cancel. The start name is kept to show that the
    // file's name is offered without its folder.
    testsupport::prompts().setFilePicker([&](QWidget *, FileChooserMode, const QString &, const QString &start, const QString &) {
        offered = start;
        return QString();
    });
    window.toolButtons_ButtonClick(QStringLiteral("save"));
    EXPECT_EQ(offered, QStringLiteral("bulletin.txt"));
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

TEST_F(PrintPreviewTest, AFailedSaveIsReported)
{
    frmPrintPreview window;
    window.DisplayText(QStringLiteral("Storm"), {}, 0, floating);
    // The parent folders do not exist, so the file cannot be opened for writing.
    const QString path = folder + QStringLiteral("/no/such/folder/out.rtf");
    saveAs(window, path);
    // Checked with ASSERT because first() must not be called on an empty list.
    ASSERT_EQ(testsupport::prompts().shown().size(), 1);
    EXPECT_TRUE(testsupport::prompts().shown().first().text.startsWith(QStringLiteral("There was a problem saving the file to ") + path));
}

TEST_F(PrintPreviewTest, RefreshLoadsTheFileAgainOrEmptiesAText)
{
    const QString path = write(QStringLiteral("a.txt"), "first");
    frmPrintPreview window;
    window.DisplayFile(path, {}, 0, floating);
    // The file changes on disk while the window still shows "first", so the new text can come only
    // from reading it again.
    testsupport::writeFile(path, "second");
    window.toolButtons_ButtonClick(QStringLiteral("Refresh"));
    EXPECT_EQ(window.rtfFile->toPlainText(), QStringLiteral("second"));
    // If closing kept the path, the refresh further down would load "second" again instead of
    // emptying the typed text.
    window.close();
    EXPECT_EQ(window.PreviewedFile(), QString()) << "closing forgets the file";
    window.DisplayText(QStringLiteral("typed"), {}, 0, floating);
    window.toolButtons_ButtonClick(QStringLiteral("refresh"));
    EXPECT_EQ(window.rtfFile->toPlainText(), QString());
}

// The dialog offers the selection when text is selected; choosing it prints only that, choosing all
// pages prints everything. A cancelled dialog prints nothing and reports nothing.
TEST_F(PrintPreviewTest, PrintsTheWholeTextOrTheSelectionIntoAPdf)
{
    // The "offered" column is what the dialog is told about a selection, and "chooseSelection" is
    // what the user then picks. The cancelled row leaves the loop before "wholeText" is looked at.
    struct Case
    {
        const char *name;
        bool select;
        bool chooseSelection;
        bool cancel;
        bool offered;
        bool wholeText;
    } cases[] = {{"nothing selected", false, false, false, false, true},
                 {"selection chosen", true, true, false, true, false},
                 {"all pages chosen", true, false, false, true, true},
                 {"cancelled", true, true, true, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = folder + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".pdf");
        bool offered = false;
        QString title;
        // Stands in for the print dialog: it notes how it was called, then returns nothing for a
        // cancel or a choice that names the PDF to print into.
        testsupport::prompts().setPrintPicker([&](QWidget *, const QString &dialogTitle, bool selectionOffered)
            -> std::optional<platform::PrintChoice> {
            offered = selectionOffered;
            title = dialogTitle;
            if (c.cancel)
                return std::nullopt;
            return platform::PrintChoice{c.chooseSelection, pdf};
        });
        frmPrintPreview window;
        window.DisplayText(QStringLiteral("Alpha story\nBravo story"), {}, 0, floating);
        if (c.select) {
            QTextCursor cursor = window.rtfFile->document()->find(QStringLiteral("Bravo"));
            window.rtfFile->setTextCursor(cursor);
        }
        window.toolButtons_ButtonClick(QStringLiteral("print"));
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(title, QStringLiteral("Print Document"));
        if (c.cancel) {
            EXPECT_FALSE(QFile::exists(pdf));
            continue;
        }
        const QString printed = printtest::pdfText(pdf);
        EXPECT_TRUE(printed.contains(QLatin1String("Bravo")));
        // "Bravo" is printed in both cases, so the presence of "Alpha" is what tells the whole
        // text from the selection.
        EXPECT_EQ(printed.contains(QLatin1String("Alpha")), c.wholeText);
    }
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty());
}

TEST_F(PrintPreviewTest, AModalShowReturnsOnceTheWindowHasClosed)
{
    frmPrintPreview window;
    bool shownWhileOpen = false;
    // The timer has to be set before the modal call, which does not return until the window has
    // closed. It fires in the event loop that runs inside that call, and without its click on OK
    // the test would hang.
    QTimer::singleShot(0, &window, [&] {
        shownWhileOpen = window.isVisible() && window.rtfFile->toPlainText() == QStringLiteral("Modal");
        window.cmdOK_Click();
    });
    // The 1 asks for a modal show; the other tests pass 0 and get control back while the window is
    // still open.
    window.DisplayText(QStringLiteral("Modal"), {}, 1, floating);
    EXPECT_TRUE(shownWhileOpen);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.rtfFile->toPlainText(), QString()) << "unloaded before the call returns";
}

// Print is offered whether a printer is installed or not: the dialog can always print into a PDF file.
TEST_F(PrintPreviewTest, PrintIsEnabledAndFloatingKeepsItOnTop)
{
    for (const bool floats : {true, false}) {
        SCOPED_TRACE(floats);
        frmPrintPreview window;
        bool onTop = floats;
        window.DisplayText(QStringLiteral("x"), {}, 0, onTop);
        // Each toolbar action carries its key as its object name, which is how it is found here.
        EXPECT_TRUE(window.toolButtons->findChild<QAction *>(QStringLiteral("print"))->isEnabled());
        EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        window.cmdOK_Click();
        EXPECT_FALSE(window.isVisible());
        // Closing takes the hint off again, also on the pass that had set it, so a later show does
        // not inherit it.
        EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(window.rtfFile->toPlainText(), QString());
    }
}

// With no printer installed, the window's Print opens the real print dialog, which offers printing into
// a PDF file with its Print button enabled; the file holds the text.
TEST_F(PrintPreviewTest, WithoutAPrinterTheDialogPrintsIntoAPdfFile)
{
    // Installed printers would add destinations of their own, so the count and the enabled button
    // are checked only on a machine that has none.
    const bool noPrinter = QPrinterInfo::availablePrinterNames().isEmpty();
    const QString pdf = folder + QStringLiteral("/story.pdf");
    frmPrintPreview window;
    window.DisplayText(QStringLiteral("Harbour fire\nCrews stay at the docks overnight"), {}, 0, floating);
    QAction *print = window.toolButtons->findChild<QAction *>(QStringLiteral("print"));
    ASSERT_TRUE(print->isEnabled());
    printtest::PrintDialogSeen seen;
    // Has to be armed before the trigger, because the dialog opens and closes again inside that
    // call. No print picker is installed in this test, so the request reaches the real dialog.
    printtest::printNextDialogInto(pdf, seen);
    print->trigger();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("Print Document"));
    if (noPrinter) {
        EXPECT_EQ(seen.destinations.size(), 1) << seen.destinations.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(seen.printEnabled) << "Print is enabled as the dialog opens";
    }
    const QString printed = printtest::pdfText(pdf);
    EXPECT_TRUE(printed.contains(QLatin1String("Harbour fire"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QLatin1String("Crews stay at the docks overnight"))) << printed.toStdString();
    EXPECT_TRUE(testsupport::prompts().shown().isEmpty()) << "no failure was reported";
}

} // namespace
