#include "common/uWebBrowser.h"

#include <QScrollBar>
#include <QTextDocument>

#include "common/ColourValue.h"
#include "common/StyleChoosers.h"

uWebBrowser::uWebBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // Until a font property is set the view shows its own font, in the window text colour.
    const QFont own = font();
    m_font.SetFontName(own.family());
    m_font.SetSize(HtmlSizeOfPointSize(own.pointSizeF()));
    m_font.SetTextColour(ValueFromColour(palette().color(QPalette::Text)));
}

void uWebBrowser::SetHTML(const QString &html)
{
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

QVariant uWebBrowser::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    return {};
}

void uWebBrowser::applyFont()
{
    if (!m_fontSet)
        return;
    document()->setDefaultFont(FontOfStyle(m_font, font()));
    QPalette colours = palette();
    colours.setColor(QPalette::Text, ColourFromValue(m_font.TextColour()));
    setPalette(colours);
}
