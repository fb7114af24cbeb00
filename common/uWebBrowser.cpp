/*
 * Shows HTML or plain text and navigates to local files or web pages. Navigate sorts the address:
 * a local file is read and shown before it returns, while a web page goes to fetchRemotePage and
 * comes back through remotePageEnded. Both routes end in showPage and completeNavigation, and
 * m_source keeps the raw bytes they read. m_fetchFolder, set for a GET and left null for a POST,
 * tells remotePageEnded where the reply lies. The font setters share m_font, which applyFont puts
 * on the document once m_fontSet is true.
 */
#include "common/uWebBrowser.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include "common/ColourValue.h"
#include "common/DebugLog.h"
#include "common/PrintChooser.h"
#include "common/StyleChoosers.h"
#include "common/cWinINET.h"

namespace {

bool isWebAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString decodedPage(const QByteArray &bytes)
{
    // A page that names a charset Qt cannot decode yields an invalid decoder; it is then read as
    // UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder(bytes);
}

} // namespace

uWebBrowser::~uWebBrowser()
{
    // Members are destroyed in reverse order, which would remove the folder before the transfer
    // that writes into it; stopFetching ends the transfer first.
    stopFetching();
}

uWebBrowser::uWebBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!m_showing && EditMode())
            emit PageChanged();
    });
    // Until a font property is set the view shows its own font, in the window text colour.
    const QFont own = font();
    // Fills m_font but leaves m_fontSet false, so setting just bold later keeps this name, size
    // and colour.
    m_font.SetFontName(own.family());
    m_font.SetSize(HtmlSizeOfPointSize(own.pointSizeF()));
    m_font.SetTextColour(ValueFromColour(palette().color(QPalette::Text)));
}

void uWebBrowser::SetHTML(const QString &html)
{
    // Kept because toHtml() returns Qt's rewritten markup, not the text given. SetPlainText and
    // SetHTMLText leave it unchanged.
    m_html = html;
    setHtml(html);
    applyFont();
}

void uWebBrowser::SetPosition(int x, int y)
{
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

void uWebBrowser::SetPlainText(const QString &text)
{
    setPlainText(text);
    applyFont();
}

void uWebBrowser::SetHTMLText(const QString &html)
{
    setHtml(html);
    applyFont();
}

void uWebBrowser::SetFontName(const QString &FontName)
{
    m_font.SetFontName(FontName);
    m_fontSet = true;
    applyFont();
}

void uWebBrowser::SetFontSize(qint32 FontSize)
{
    m_font.SetSize(FontSize);
    m_fontSet = true;
    applyFont();
}

void uWebBrowser::SetFontBold(bool FontBold)
{
    m_font.SetBold(FontBold);
    m_fontSet = true;
    applyFont();
}

void uWebBrowser::SetFontItalic(bool FontItalic)
{
    m_font.SetItalic(FontItalic);
    m_fontSet = true;
    applyFont();
}

void uWebBrowser::SetFontUnderLine(bool FontUnderLine)
{
    m_font.SetUnderLine(FontUnderLine);
    m_fontSet = true;
    applyFont();
}

void uWebBrowser::SetFontStrikeThru(bool FontStrikeThru)
{
    m_font.SetStrikeThru(FontStrikeThru);
    m_fontSet = true;
    applyFont();
}

void uWebBrowser::SetFontColour(qint32 FontColour)
{
    m_font.SetTextColour(FontColour);
    m_fontSet = true;
    applyFont();
}

void uWebBrowser::Navigate(const QString &URL, const QByteArray &PostData, const QString &Headers)
{
    WriteDebugLog(QStringLiteral("Start uWebBrowser:Navigate"), dbmMax, qnIndent);
    emit BeforeNavigate(URL);
    // An earlier page still on its way must go first, or its late arrival would replace the new
    // one.
    stopFetching();
    m_location = URL;
    m_source.clear();
    if (isWebAddress(URL)) {
        fetchRemotePage(URL, PostData, Headers);
        WriteDebugLog(QStringLiteral("Finish uWebBrowser:Navigate - The page is on its way"), dbmMax, qnOutdent);
        return;
    }
    if (URL.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        showLocalFile(QUrl(URL).toLocalFile());
    } else {
        // A one-letter scheme is a drive: "C:/a.htm" parses with scheme "c", size 1, and is taken
        // as a path, while "mailto:" has size 6 and is refused.
        const QUrl url(URL);
        // Only web pages and files are shown: another scheme ("ftp:", "mailto:") is not a path here.
        if (url.scheme().size() > 1 && !URL.startsWith(QLatin1Char('/')))
            showPage(QStringLiteral("This address cannot be shown here: ") + URL, false);
        else
            showLocalFile(URL);
    }
    WriteDebugLog(QStringLiteral("Finish uWebBrowser:Navigate"), dbmMax, qnOutdent);
    completeNavigation(URL);
}

void uWebBrowser::completeNavigation(const QString &URL)
{
    // Set before the signal, so that a handler sees True and can reset it.
    m_navigateDone = true;
    emit NavigateComplete(URL);
}

QString uWebBrowser::EmptyPageText()
{
    return QStringLiteral("There is nothing in this document");
}

void uWebBrowser::ClearPage()
{
    stopFetching();
    m_location.clear();
    m_source.clear();
    showPage(QString(), false);
}

void uWebBrowser::SetEditMode(bool EditMode)
{
    setReadOnly(!EditMode);
}

QString uWebBrowser::BodyInnerHTML() const
{
    const QString html = toHtml();
    // Skips to the > that ends the opening body tag, since Qt may write attributes there, and
    // stops at the last closing tag; without a body the whole text is returned.
    const qsizetype body = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    const qsizetype start = body < 0 ? -1 : html.indexOf(QLatin1Char('>'), body);
    const qsizetype end = html.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    if (start < 0 || end < start)
        return html;
    return html.mid(start + 1, end - start - 1);
}

bool uWebBrowser::PrintPage(bool Prompt)
{
    // Without the prompt the job goes to the default printer with QPrinter's own settings.
    QPrinter printer(QPrinter::HighResolution);
    if (Prompt && ChoosePrinter(this, printer, QStringLiteral("Print"), false) == PrintDialogResult::Cancelled)
        return false;
    document()->print(&printer);
    return printer.printerState() != QPrinter::Error;
}

void uWebBrowser::showPage(const QString &text, bool html)
{
    // The view's own loading is no change of the page.
    m_showing = true;
    if (html)
        setHtml(text);
    else
        setPlainText(text);
    applyFont();
    m_showing = false;
}

void uWebBrowser::showLocalFile(const QString &path)
{
    QFile file(path);
    // A folder, a missing file or an empty one ends here; m_source stays empty because Navigate
    // cleared it.
    if (!QFileInfo(path).isFile() || file.size() <= 0 || !file.open(QIODevice::ReadOnly)) {
        showPage(EmptyPageText(), false);
        return;
    }
    m_source = file.readAll();
    const bool text = QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
    showPage(decodedPage(m_source), !text);
}

void uWebBrowser::fetchRemotePage(const QString &URL, const QByteArray &PostData, const QString &Headers)
{
    m_fetch = std::make_unique<cWinINET>();
    // Connected before the start so the ending cannot be missed. URL is captured by value because
    // the page normally ends after Navigate has returned.
    connect(m_fetch.get(), &cWinINET::TransferEnded, this, [this, URL](int result) { remotePageEnded(URL, result); });
    bool started = false;
    if (!PostData.isEmpty()) {
        const QStringList headers = Headers.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        started = m_fetch->StartRequest(QStringLiteral("POST"), URL, QString(), PostData, headers);
    } else {
        m_fetchFolder = std::make_unique<QTemporaryDir>();
        started = m_fetchFolder->isValid()
                  && m_fetch->StartDownload(URL, m_fetchFolder->filePath(QStringLiteral("page")));
    }
    // A failed start takes the same path as a failed transfer, so NavigateComplete still comes,
    // here before Navigate returns.
    if (!started)
        remotePageEnded(URL, irCannotWriteDestination);
}

void uWebBrowser::remotePageEnded(const QString &URL, int result)
{
    // The file must be read before the folder is reset below, because QTemporaryDir deletes its
    // contents when destroyed.
    if (result == irSuccess && !m_fetchFolder) {
        m_source = m_fetch->ReplyBody();
    } else if (result == irSuccess) {
        QFile file(m_fetchFolder->filePath(QStringLiteral("page")));
        if (file.open(QIODevice::ReadOnly))
            m_source = file.readAll();
        else
            result = irCannotReadSource;
    }
    // The ended transfer's object stays until the next navigation: its signal is still under way.
    m_fetchFolder.reset();
    if (result == irSuccess)
        showPage(decodedPage(m_source), true);
    else
        showPage(QStringLiteral("The page could not be fetched: ") + URL, false);
    completeNavigation(URL);
}

void uWebBrowser::stopFetching()
{
    // Waits for the worker to end (about a second at most) and drops its result unseen.
    m_fetch.reset();
    m_fetchFolder.reset();
}

void uWebBrowser::RefreshFont()
{
    applyFont();
}

bool uWebBrowser::ChooseFont()
{
    const std::optional<FontStyle> chosen = ChooseFontStyle(this, m_font);
    if (!chosen)
        return false;
    m_font = *chosen;
    m_fontSet = true;
    applyFont();
    return true;
}

// Images and style sheets named in the text are asked for here; the empty answer keeps
// QTextBrowser from looking for them on disk.
QVariant uWebBrowser::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    return {};
}

// Runs after every load and font change. The default font reaches text that sets no font of its
// own; the colour goes through the palette, which uncoloured text uses.
void uWebBrowser::applyFont()
{
    if (!m_fontSet)
        return;
    document()->setDefaultFont(FontOfStyle(m_font, font()));
    QPalette colours = palette();
    colours.setColor(QPalette::Text, ColourFromValue(m_font.TextColour()));
    setPalette(colours);
}
