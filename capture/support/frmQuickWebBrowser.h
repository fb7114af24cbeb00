#pragma once

#include "capture/frame/WindowSizeLimits.h"

#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QToolBar;
class uWebBrowser;

// "Quick Web Browser": a small window above all others that shows one web page or local HTML or text
// file, optionally with form data posted to it. What it offers is set by Editable (edit a local page and
// save it back), Emailable and Printable (save a copy, print). Esc closes it; unsaved edits are asked
// about first.
class frmQuickWebBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit frmQuickWebBrowser(QWidget *owner = nullptr);
    ~frmQuickWebBrowser() override;

    // Shows the page at URL with Caption on the tool strip; PostHeaders is the form data sent as the
    // request's body (ANSI), empty for a plain GET. Does nothing once the window has been unloaded.
    void Navigate(const QString &Caption, const QString &URL, const QString &PostHeaders);

    bool Editable() const { return m_editable; }
    void SetEditable(bool Editable);
    bool Emailable() const { return m_emailable; }
    void SetEmailable(bool Emailable);
    bool Printable() const { return m_printable; }
    void SetPrintable(bool Printable);

    // An address counts as local (a file, which may be edited) when it begins "\\", "/" or "file:", or
    // its second character is ":".
    static bool IsLocalAddress(const QString &address);

    // The buttons by key: toolButtons "save" and "edit", toolPrint "save", "email" and "print".
    void toolButtons_ButtonClick(const QString &key);
    void toolPrint_ButtonClick(const QString &key);
    QAction *button(QToolBar *bar, const QString &key) const;

    QString CurrentPage() const { return m_currentPage; }
    bool Loaded() const { return m_loaded; }

    QWidget *CoolBar1;
    QLabel *lblCaption;
    QWidget *bandTools;
    QToolBar *toolButtons;
    QToolBar *toolPrint;
    uWebBrowser *wbBrowser;
    WindowSizeLimits HWndGrab1{5000, 5000, 90000, 90000, true};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // True when the page is saved (or there was nothing to write), false when its file cannot be opened.
    bool savePage();
    void saveCopy();
    bool handleKey(QKeyEvent *event);
    void showBands();
    void wbBrowser_BeforeNavigate();
    void wbBrowser_NavigateComplete(const QString &URL);
    void wbBrowser_PageChanged();
    void unload();

    QString m_saveAsName;
    QString m_currentPage;
    bool m_editable = false;
    bool m_emailable = false;
    bool m_printable = false;
    bool m_loaded = false;
    bool m_busyCursor = false;
};
