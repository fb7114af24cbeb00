#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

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
class frmMain;

// The window of one capture source slot: it shows how its source is doing (the status lamp, the captions,
// the status bar, the recent items and, with the debug log on, the raw story) and opens the slot's
// settings. The source's work is its runner's (cSourceRunner): the window starts, reloads and closes it,
// and shows what it signals. It closes only with the main window or by code.
class frmSource : public QWidget, public iSourceWindow
{
    Q_OBJECT
public:
    explicit frmSource(frmMain &main, QWidget *parent = nullptr);
    ~frmSource() override;

    cSourceRunner &Runner() const { return *m_runner; }

    // iSourceWindow
    QWidget *Window() override { return this; }
    qint16 SourceNumber() const override;
    void SetSourceNumber(qint16 SourceNumber) override;
    void LoadWindow() override;
    void Begin() override;
    bool bProcessing() const override;
    bool HasSourceConfig() const override;
    qint32 audioStartCart() const override;
    qint32 audioEndCart() const override;
    bool QueryUnload(int reason) override;

    // Reloads the source from its slot file (its runner's LoadSettings); True when it ended up enabled.
    bool LoadSettings();

    // What the window shows, for the main window.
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
    void cmdSettings_Click();

    frmMain &m_main;
    std::unique_ptr<cSourceRunner> m_runner;
    bool m_closingByCode = false;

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
    std::optional<RawStoryText> m_rawStoryPending;
    bool m_recentScrollPending = false;
    QTimer m_viewRefresh;
    QElapsedTimer m_viewRefreshed;
    QTreeWidget *lvwRecentItems;
    // The recent list's row pictures, drawn once a kind: a picture of its own for every row would fill the
    // style's pixmap cache with copies of the same few pixels.
    QHash<int, QIcon> m_recentRowIcons;
    QStatusBar *StatusBar1;
    QLabel *m_statusPanel;
    QProgressBar *prgProgress;
};
