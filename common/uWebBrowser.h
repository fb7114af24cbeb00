#pragma once

#include <QTextBrowser>

#include "platform/font/FontStyle.h"

#include <memory>

class QTemporaryDir;
class cWinINET;

// A view of an HTML or plain text. It loads no resource (no image, style sheet or page from the network or
// the disk) and follows no link, so a story's text can never make the view fetch or open anything.
// Once one of its font properties is set, everything it shows is drawn in that display font: the font
// name, HTML size (1 to 7), the four style switches and a 0x00BBGGRR text colour; until then it shows the
// text in its own font.
class uWebBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit uWebBrowser(QWidget *parent = nullptr);
    ~uWebBrowser() override;

    // The HTML text as it was given (the story list's preview).
    QString HTML() const { return m_html; }
    void SetHTML(const QString &html);
    // Brings the view to a scroll position (0, 0 is the start of the text).
    void SetPosition(int x, int y);

    QString PlainText() const { return toPlainText(); }
    void SetPlainText(const QString &text);
    QString HTMLText() const { return toHtml(); }
    void SetHTMLText(const QString &html);
    QTextDocument *Document() const { return document(); }

    // The display font. Setting a property shows the text in it at once.
    QString FontName() const { return m_font.FontName(); }
    void SetFontName(const QString &FontName);
    qint32 FontSize() const { return m_font.Size(); }
    void SetFontSize(qint32 FontSize);
    bool FontBold() const { return m_font.Bold(); }
    void SetFontBold(bool FontBold);
    bool FontItalic() const { return m_font.Italic(); }
    void SetFontItalic(bool FontItalic);
    bool FontUnderLine() const { return m_font.UnderLine(); }
    void SetFontUnderLine(bool FontUnderLine);
    bool FontStrikeThru() const { return m_font.StrikeThru(); }
    void SetFontStrikeThru(bool FontStrikeThru);
    qint32 FontColour() const { return m_font.TextColour(); }
    void SetFontColour(qint32 FontColour);
    // The display font as one value (the view's own font until a property was set).
    FontStyle DisplayFont() const { return m_font; }

    // Shows the page at URL in the view. http and https pages are fetched: with GET, or, when PostData is
    // not empty, with POST, PostData as the body and Headers ("Name: value" lines apart by CR LF) as the
    // request's headers. A "file:" address or any other path is a local file: ".txt" shows as plain text,
    // anything else as HTML. Nothing else is loaded (no image, style sheet or frame), and nothing is
    // written: a missing or empty local file shows EmptyPageText(), a page that cannot be had shows why.
    // BeforeNavigate comes first, NavigateComplete once the page is shown: a local page before Navigate
    // returns, a web page later, from the event loop, once it has come (it is fetched on a worker thread,
    // so the window stays live meanwhile). A new navigation, ClearPage or the view's end gives up a page
    // still on its way: no NavigateComplete comes for it.
    void Navigate(const QString &URL, const QByteArray &PostData = {}, const QString &Headers = {});
    static QString EmptyPageText();
    // Empties the view; the page address and its source are forgotten, a page on its way given up.
    void ClearPage();
    // True after each completed navigation (the host may reset it).
    bool NavigateDone() const { return m_navigateDone; }
    void SetNavigateDone(bool NavigateDone) { m_navigateDone = NavigateDone; }
    // The address of the page shown, as given to Navigate.
    QString LocationURL() const { return m_location; }
    // The page's bytes as they were read or fetched.
    QByteArray PageSource() const { return m_source; }
    // Page editing: on, the user can change the page (PageChanged follows every change).
    bool EditMode() const { return !isReadOnly(); }
    void SetEditMode(bool EditMode);
    // The HTML inside the page's body, in Qt's HTML subset (what an edited page is saved as).
    QString BodyInnerHTML() const;
    // Prints the page; Prompt first asks through the print dialog. False when cancelled or failed.
    bool PrintPage(bool Prompt);

    // Shows the text in the display font again (after the document was changed from outside).
    void RefreshFont();
    // Lets the user choose the display font and its colour (the font chooser); False when cancelled.
    bool ChooseFont();

signals:
    void BeforeNavigate(const QString &URL);
    void NavigateComplete(const QString &URL);
    void PageChanged();

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void applyFont();
    void showPage(const QString &text, bool html);
    void showLocalFile(const QString &path);
    void fetchRemotePage(const QString &URL, const QByteArray &PostData, const QString &Headers);
    void remotePageEnded(const QString &URL, int result);
    void completeNavigation(const QString &URL);
    void stopFetching();

    FontStyle m_font;
    bool m_fontSet = false;
    QString m_html;
    QString m_location;
    QByteArray m_source;
    bool m_navigateDone = false;
    bool m_showing = false;
    std::unique_ptr<cWinINET> m_fetch;            // the web page on its way, if any
    std::unique_ptr<QTemporaryDir> m_fetchFolder; // where a fetched page is written
};
