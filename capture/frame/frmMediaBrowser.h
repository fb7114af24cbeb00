#pragma once

#include "capture/frame/WindowSizeLimits.h"

#include <QDialog>

class HDItemList;
class uMediaBrowser;

// The cart browser: hosts the playout engine's media browser, keeps the window within what the browser's
// display mode needs, and carries out the browser's requests (edit an item in the audio editor, import a
// file into it, send items to the pad, choose one). Used as a picker by BrowseForCart and shown from the
// main window's menu.
class frmMediaBrowser : public QDialog
{
    Q_OBJECT
public:
    explicit frmMediaBrowser(QWidget *parent = nullptr);
    ~frmMediaBrowser() override;

    // True when the user left the window by Escape or its close box rather than choosing an item.
    bool Cancelled() const { return m_cancelled; }
    QString Description() const { return m_description; }
    // Also the caption: the text, or "Media Browser" when it is empty.
    void SetDescription(const QString &description);
    // The media item selected in the browser.
    QString HDReference() const;
    void SetHDReference(const QString &reference);

    // The window's close steps (the browser stopped, its settings saved, its objects released); once.
    void Unload();

    // The size limits of a display mode (twips); false for a mode other than 1 to 3.
    static bool DisplayModeLimits(qint32 mode, WindowSizeLimits &limits);

    uMediaBrowser *ctlBrowser;
    WindowSizeLimits HWndGrab1{5610, 2000, 90000, 90000, true};

    // The browser's requests (public, so that they can be raised as the browser raises them).
    void ctlBrowser_SendItemsToPad(HDItemList *items);
    void ctlBrowser_DisplayModeChanged(qint32 mode);
    void ctlBrowser_EditItem(qint32 mediaId);
    void ctlBrowser_ImportIntoItem();
    void ctlBrowser_SelectionChanged();
    void ctlBrowser_ChooseItem();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void keepOnScreen();

    QString m_description;
    bool m_cancelled = false;
    bool m_unloaded = false;
};
