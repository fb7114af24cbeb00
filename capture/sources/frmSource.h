#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "capture/frame/frmMain.h"
#include "capture/frame/iSourceWindow.h"
#include "capture/sources/cSourceRunner.h"
#include "newsmodel/NewsEnums.h"

class QDateTime;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The window of one capture source slot: it shows how its source is doing (the status lamp, the captions,
// the status bar, the recent items and, with the debug log on, the raw story) and opens the slot's
// settings. The source's work is its runner's (cSourceRunner), which the program object owns, makes,
// loads, begins and closes: the window is handed it, shows what it signals and hands the slot's saved
// settings to the program. It goes when the program closes its slot.
class frmSource : public QWidget, public iSourceWindow
{
    Q_OBJECT
public:
    frmSource(frmMain &main, cSourceRunner &runner, QWidget *parent = nullptr);
    ~frmSource() override;

    // How the program makes a slot's runner and this window of it.
    static frmMain::SourceFactories Factories();

    cSourceRunner &Runner() const { return m_runner; }

    // iSourceWindow
    QWidget *Window() override { return this; }
    void LoadWindow() override;

    // The runner's processing flag, and its reload from the slot file (True when it ended up enabled).
    bool bProcessing() const { return m_runner.bProcessing(); }
    bool LoadSettings() { return m_runner.LoadSettings(); }

    // What the window shows now; the source removal dialog lists the slots by their source names.
    qint32 StatusLamp() const;
    QString StatusText() const;
    QString StatusBarText() const;
    QString TextCaptureCaption() const;
    QString AudioCaptureCaption() const;
    QString SourceNameCaption() const;
    bool IsDisabledPanelShown() const;
    QTreeWidget *RecentItems() const { return lvwRecentItems; }
    // The lamp clicked: a yellow notice is cleared to green "Running OK".
    void imgStatus_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void connectRunner();
    void Form_Resize();
    void picMain_Resize();
    // The recent list's columns other than the title, in twips.
    int recentColumnsBesideTitle() const;
    void showConfigured(bool configured);
    void showLamp(qint32 led, const QString &text);
    void showRawStory(const QString &text, bool html);
    void showWireText(const QString &text);
    void queueViewRefresh();
    void refreshView();
    void addRecentRow(enNewsItemType ItemType, const QDateTime &Captured, const QString &Title, const QString &AudioText,
                      const QString &CategoryText);
    // The rows waiting for the window's refresh, added to the list in one go.
    void showRecentRows();
    void cmdSettings_Click();

    frmMain &m_main;
    cSourceRunner &m_runner;   // outlives the window: the program deletes it after the window

    QPushButton *cmdSettings;
    QWidget *picStatus;
    QLabel *imgStatus;
    QLabel *lblSourceName;
    QLabel *pnlSourceDisabled;
    QWidget *picMain;
    QLabel *lblTextCaptureDesc;
    QLabel *lblTextCapture;
    QLabel *lblAudioCaptureDesc;
    QLabel *lblAudioCapture;
    QLabel *lblCurrentStatus;
    QLabel *lblAudioStatus;
    QTextEdit *txtRawStory;
    // The raw story box takes the newest text it was given, and the recent list scrolls to its newest row,
    // at most ten times a second: a burst gives the box a text for every chunk and every story and the list
    // a row for every story, and laying out each cost more than filing the story.
    struct RawStoryText
    {
        QString text;
        bool html = false;
        bool atEnd = false;   // the wire text as it arrives: the newest at the end, in view
    };
    static constexpr int kViewRefreshMs = 100;
    // What waits for the next refresh of the window, and when the last ones were.
    struct ViewPending
    {
        std::optional<RawStoryText> rawStory;
        bool recentScroll = false;
        std::vector<std::unique_ptr<QTreeWidgetItem>> recentRows;
        QElapsedTimer refreshed;
        QElapsedTimer recentShown;
    };
    ViewPending m_pending;
    QTimer m_viewRefresh;
    QTreeWidget *lvwRecentItems;
    // The recent list's row pictures, drawn once a kind: a picture of its own for every row would fill the
    // style's pixmap cache with copies of the same few pixels.
    QHash<int, QIcon> m_recentRowIcons;
    QStatusBar *StatusBar1;
    QLabel *m_statusPanel;
    QProgressBar *prgProgress;
};
