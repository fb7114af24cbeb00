/*
 * Keeps the HTML it is given beside the rendered document, so the source text can be read back as
 * it was set, and answers each resource request with an empty value.
 */
#include "controls/storylist/uWebBrowser.h"

#include <QScrollBar>

uWebBrowser::uWebBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
}

void uWebBrowser::SetHTML(const QString &html)
{
    m_html = html;
    setHtml(html);
}

void uWebBrowser::SetPosition(int x, int y)
{
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

QVariant uWebBrowser::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    return {};
}
