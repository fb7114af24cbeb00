/*
 * Shows a text or a file in an editable box, which the toolbar can load again, print or save.
 * DisplayText and DisplayFile place the window, fill the box and then show it; DisplayFile also
 * keeps the path that refreshing reads and saving suggests as a name. Printing and saving work on
 * what the box holds at that moment, edits included. Closing runs unload, which empties the box
 * and forgets the path, so the same object can be opened again.
 */
#include "capture/support/frmPrintPreview.h"

#include "capture/support/RichTextCodec.h"
#include "common/CommonHelpers.h"
#include "common/DebugLog.h"
#include "common/FileFunctions.h"
#include "common/PrintChooser.h"
#include "platform/text/AnsiText.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStringDecoder>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Print Preview");

// Plain text files are UTF-8; one that is not is taken as ANSI, so no byte is lost.
QString plainTextOf(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoded before hasError is asked, since the decoder learns of a bad sequence only by meeting
    // it.
    const QString text = utf8(bytes);
    return utf8.hasError() ? platform::fromAnsi(bytes) : text;
}

void logPreview(const QString &text, int indent = qnNone)
{
    WriteDebugLog(text, dbmMax, indent);
}

} // namespace

frmPrintPreview::frmPrintPreview(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    setWindowTitle(kCaption);
    // The object has to outlive its closing: after a modal run, show still calls unload on it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    toolButtons = new QToolBar(this);
    toolButtons->setObjectName(QStringLiteral("toolButtons"));
    toolButtons->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    struct Button
    {
        const char *key;
        const char *text;
        const char *tip;
        QStyle::StandardPixmap icon;
    };
    // The key names the action and is also what a click hands to toolButtons_ButtonClick, so a new
    // row here needs a branch there.
    static const Button buttons[] = {
        {"save", "Save", "Save this information", QStyle::SP_DialogSaveButton},
        {"refresh", "Refresh", "Refresh this Information", QStyle::SP_BrowserReload},
        {"print", "Print", "Print this information", QStyle::SP_FileDialogDetailedView},
    };
    for (const Button &button : buttons) {
        toolButtons->addSeparator()->setObjectName(QLatin1String(button.key) + QStringLiteral("sep"));
        QAction *action = toolButtons->addAction(style()->standardIcon(button.icon), QString::fromLatin1(button.text));
        action->setObjectName(QLatin1String(button.key));
        action->setToolTip(QString::fromLatin1(button.tip));
        const QString key = QString::fromLatin1(button.key);
        // The key is captured by value because the click comes long after this loop has ended.
        connect(action, &QAction::triggered, this, [this, key] { toolButtons_ButtonClick(key); });
    }

    rtfFile = new QTextEdit(this);
    rtfFile->setObjectName(QStringLiteral("rtfFile"));
    rtfFile->setAcceptRichText(true);
    QFont plain(QStringLiteral("Arial"));
    plain.setPointSizeF(8.25);
    rtfFile->setFont(plain);
    // Text that carries no font of its own is laid out in the document's default font.
    rtfFile->document()->setDefaultFont(plain);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    connect(cmdOK, &QPushButton::clicked, this, &frmPrintPreview::cmdOK_Click);

    auto *buttonsRow = new QHBoxLayout;
    buttonsRow->addStretch();
    buttonsRow->addWidget(cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(toolButtons);
    layout->addWidget(rtfFile, 1);
    layout->addLayout(buttonsRow);
    resize(640, 480);
}

frmPrintPreview::~frmPrintPreview() = default;

void frmPrintPreview::DisplayText(const QString &Information, const QString &Caption, qint32 Modal, bool &Floating)
{
    logPreview(QStringLiteral("Start frmPrintPreview:DisplayText"), qnIndent);
    // Set before the window is shown, because changing a window flag hides a window that is
    // already visible.
    setWindowFlag(Qt::WindowStaysOnTopHint, Floating);
    load();
    setWindowTitle(Caption.isEmpty() ? kCaption : Caption);
    rtfFile->clear();
    rtfFile->setPlainText(Information);
    rtfFile->moveCursor(QTextCursor::Start);
    show(Modal);
    logPreview(QStringLiteral("Finish frmPrintPreview:DisplayText"), qnOutdent);
}

void frmPrintPreview::DisplayFile(const QString &Filename, const QString &Caption, qint32 Modal, bool &Floating)
{
    // Only a negative size counts as no file; an empty file has size 0 and opens an empty window.
    if (FileFunctions::FileSize(Filename) < 0) {
        logPreview(QStringLiteral("Exit frmPrintPreview:DisplayFile - No file ") + Filename);
        return;
    }
    logPreview(QStringLiteral("Start frmPrintPreview:DisplayFile"), qnIndent);
    setWindowFlag(Qt::WindowStaysOnTopHint, Floating);
    // Has to be set before LoadDocument, which takes its path from here.
    m_previewedFile = Filename;
    load();
    setWindowTitle(Caption.isEmpty() ? kCaption + QStringLiteral(" - ") + Filename : Caption);
    LoadDocument();
    show(Modal);
    logPreview(QStringLiteral("Finish frmPrintPreview:DisplayFile"), qnOutdent);
}

void frmPrintPreview::toolButtons_ButtonClick(const QString &key)
{
    const QString button = key.toLower();
    if (button == QLatin1String("refresh"))
        LoadDocument();
    else if (button == QLatin1String("print"))
        PrintDocument();
    else if (button == QLatin1String("save"))
        SaveDocument();
}

void frmPrintPreview::LoadDocument()
{
    // Emptied first, so a file that has gone, is empty or cannot be opened leaves an empty box.
    // Edits made since the last load are dropped as well.
    rtfFile->clear();
    if (FileFunctions::FileSize(m_previewedFile) > 0) {
        QFile file(m_previewedFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            // Rich text is tried first; when the codec declines the bytes, they are shown as plain
            // text.
            if (!RichTextCodec::Read(bytes, *rtfFile->document()))
                rtfFile->setPlainText(plainTextOf(bytes));
        }
    }
    rtfFile->moveCursor(QTextCursor::Start);
}

void frmPrintPreview::PrintDocument()
{
    logPreview(QStringLiteral("Start frmPrintPreview:PrintDocument"), qnIndent);
    QPrinter printer(QPrinter::HighResolution);
    const bool selected = rtfFile->textCursor().hasSelection();
    // Cancelled prints nothing. Selection leaves the selected text in place for print; another
    // answer first moves the cursor to the start, which drops the selection.
    const PrintDialogResult chosen = ChoosePrinter(this, printer, QStringLiteral("Print Document"), selected);
    if (chosen == PrintDialogResult::Cancelled) {
        logPreview(QStringLiteral("Exit frmPrintPreview:PrintDocument - Cancelled"), qnOutdent);
        return;
    }
    // The whole text unless the selection was chosen.
    if (chosen != PrintDialogResult::Selection)
        rtfFile->moveCursor(QTextCursor::Start);
    rtfFile->print(&printer);
    // print returns no result, so a failure can only be read from the printer's state afterwards.
    if (printer.printerState() == QPrinter::Error) {
        SetLastError(errDeviceIO, QStringLiteral("The printer could not print the document"));
        ReportError(QStringLiteral("while printing."), errDeviceIO, false);
    }
    logPreview(QStringLiteral("Finish frmPrintPreview:PrintDocument"), qnOutdent);
}

void frmPrintPreview::SaveDocument()
{
    const QString chosen = ChooseSaveFile(this, QStringLiteral("Select File to Save to"),
                                          FileFunctions::FileNamePart(m_previewedFile),
                                          QStringLiteral("Rich Text Files (*.rtf)|*.rtf|Text files (*.txt)|*.txt|All Files|*.*"));
    if (chosen.isEmpty())
        return;
    // The extension of the chosen name decides, not the filter picked: "notes.RTF" is written as
    // rich text, "notes.txt" and plain "notes" as UTF-8 text.
    const bool rich = FileFunctions::FileExtension(chosen).toLower() == QLatin1String("rtf");
    const QByteArray bytes = rich ? RichTextCodec::Write(*rtfFile->document()) : rtfFile->toPlainText().toUtf8();
    QSaveFile file(chosen);
    // QSaveFile puts the new contents in place only at commit, so a failed open, a short write or
    // a failed commit leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // Reported, so that the user knows the text is not in the file.
        SetLastError(errPathFileAccess, file.errorString());
        ReportError(QStringLiteral("saving the file to ") + chosen, errPathFileAccess, false);
    }
}

void frmPrintPreview::cmdOK_Click()
{
    close();
}

void frmPrintPreview::closeEvent(QCloseEvent *event)
{
    unload();
    QDialog::closeEvent(event);
}

void frmPrintPreview::done(int result)
{
    // Escape reaches a dialog through here. One closing may run unload more than once, as show
    // calls it again after exec, so it must do nothing but reset.
    unload();
    QDialog::done(result);
}

void frmPrintPreview::load()
{
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->geometry();
        // Centred across the screen, with a third of the spare height above: a window 480 high on
        // a screen of 1080 starts 200 from the top.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 3);
    }
}

void frmPrintPreview::show(qint32 Modal)
{
    // Only 1 waits for the window to close; other values show it and return at once.
    if (Modal == 1) {
        exec();
        unload();
    } else {
        // Named in full because this class's own show hides the base class's.
        QDialog::show();
    }
}

void frmPrintPreview::unload()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    m_previewedFile.clear();
    rtfFile->clear();
}
