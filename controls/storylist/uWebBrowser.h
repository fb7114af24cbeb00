#pragma once

#include <QTextBrowser>

// The story list's preview pane: shows an HTML text and nothing else. It loads no resource (no image,
// style sheet or page from the network or the disk) and follows no link, so a story's text can never
// make the pane fetch or open anything.
class uWebBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit uWebBrowser(QWidget *parent = nullptr);

    QString HTML() const { return m_html; }
    void SetHTML(const QString &html);
    // Brings the view back to the start of the text.
    void SetPosition(int x, int y);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QString m_html;
};
