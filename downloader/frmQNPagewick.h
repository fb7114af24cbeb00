#pragma once

#include "downloader/DownloadFolders.h"
#include "downloader/DownloadItem.h"
#include "platform/events/BackgroundJob.h"

#include <QList>
#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QCloseEvent;
class QLabel;
class QLockFile;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSystemTrayIcon;
class QTimer;
class cFTP;
class cWinINETSession;
struct HttpTransfer;

namespace platform {
class MessageWindow;
struct CopyDataRecord;
}

// The web downloader's window. Other programs find it by its caption and send it download requests
// ("GET" messages); it keeps them in arrival order, performs one per tick of its runner timer (an HTTP
// or HTTPS download, an FTP download with an optional linked file, or an FTP deletion) and answers each
// success with a "GOT" message to the requesting window. A failed or refused request is answered by
// nobody; the requester gives up on its own.
//
// Destinations are written, and the files of a requester that has gone are deleted, only inside the
// download folders (DownloadFolders), read again for every request. The window lives as a notification
// icon where the desktop has a tray, else as a plain window.
class frmQNPagewick : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kRunnerIntervalMs = 1000;
    static constexpr int kListRedrawMs = 750;

    explicit frmQNPagewick(QWidget *parent = nullptr);
    ~frmQNPagewick() override;

    // The start: single instance, internet handle, window placement, icon. False when the program must
    // end (another copy runs, or no internet handle could be opened).
    bool Form_Load();

    // The message window's handle: the wParam of every result, and what a requester finds by caption.
    qint32 WindowHandle() const;

    // The list, for the window's own display and its readers: the pending requests in arrival order.
    const QList<DownloadItem> &PendingRequests() const { return m_downloadList; }
    QString PendingText() const;
    QString StatusText() const;
    bool IsRunning() const { return m_running; }
    const DownloadFolders &Folders() const { return m_folders; }

    // Operations on the list.
    void AddToDownloadList(const DownloadItem &item);
    void RemoveFromDownloadList(const DownloadItem &item);
    void RemoveWindowRequests(qint32 window);
    void UpdateQueuedList();

    // One tick of the runner: the first request is performed, unless one is under way (IsRunning). An FTP
    // request is done when this returns; an HTTP transfer goes on in a worker thread of its own, and the
    // request is finished from the event loop once it ends (a close ends it early).
    void tmrDownloadFiles_Timer();

    // The runner timer's interval, the pause from a request's arrival (or the end of the one before it)
    // to its start: 1 s, or the machine value RunnerIntervalMs (milliseconds, kept within 50 to 60000)
    // under the settings key, read when the window is made.
    static int RunnerIntervalMs();
    // How long a connection may take, and how long a transfer may go without a byte before it is given
    // up: machine values ConnectTimeout and StalledTransferTimeout (seconds) under the settings key.
    static int ConnectTimeoutSeconds();
    static int StalledTransferSeconds();
    // The most bytes one HTTP or FTP download may bring: the machine value MaxDownloadMB (megabytes,
    // default 100: a long agency audio file fits) under DownloadFolders::kSettingsKey. A larger file is
    // not kept.
    static qint64 MaxDownloadBytes();

signals:
    // The window has closed and unloaded: the program ends.
    void Unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildWindow();
    void buildTrayIcon();
    void placeWindow();
    void restoreFromTray();
    void mnuExit_Click();
    void Form_Unload();
    void HWndGrab1_CopyDataReceivedEx(const platform::CopyDataRecord &record, qint32 wParam, qint32 &result);
    void setStatus(const QString &text);
    void setTrayTip(const QString &status);
    void showRemaining();
    bool isDestinationAllowed(const DownloadItem &item) const;

    // After the request: the answer to its requester, its removal from the list and the next tick.
    void finishRequest(DownloadItem item, bool success, bool linkedSuccess);
    // Starts the transfer in its worker; False when it could not start (the request failed then).
    bool DownloadHTTPFile(DownloadItem &item);
    void httpDownloadEnded(const DownloadItem &item);
    // True when the ended transfer brought the whole file; else its file is removed.
    bool httpDownloadKept(HttpTransfer &transfer, const QString &destination);
    bool DownloadFTPFile(DownloadItem &item, bool linked);
    bool DeleteFTPFile(DownloadItem &item);
    // The last-write time of a remote file as the open session's listing gives it ("0$0" without one).
    QString GetRemoteFileTime(const QString &path);

    // Widgets, children of the window.
    QLabel *lblFilesDesc = nullptr;
    QPlainTextEdit *txtQueued = nullptr;
    QLabel *lblCurrentFileDesc = nullptr;
    QLabel *lblCurrentFile = nullptr;
    QProgressBar *prgProgress = nullptr;
    QTimer *tmrDownloadFiles = nullptr;
    QTimer *tmrUpdateList = nullptr;
    QSystemTrayIcon *trayIcon = nullptr;   // null where the desktop has no tray
    QMenu *mPopupSys = nullptr;
    QAction *mPopRestore = nullptr;
    QAction *mnuExit = nullptr;

    platform::MessageWindow *uHWndGrab = nullptr;   // child of the window
    std::unique_ptr<QLockFile> m_instanceLock;
    std::shared_ptr<cWinINETSession> m_internet;     // the internet handle; null = no connection
    std::unique_ptr<cFTP> m_ftp;
    DownloadFolders m_folders;
    QList<DownloadItem> m_downloadList;
    QString m_remotePath;
    std::shared_ptr<HttpTransfer> m_httpTransfer; // the HTTP transfer under way, shared with its work
    bool m_running = false;    // the runner's mark: a request is being performed
    bool m_closing = false;
    bool m_exitConfirmed = false;
    bool m_unloaded = false;
    bool m_loaded = false;     // the window came up and was placed
    // Last, so that it goes first: the HTTP transfer's work, which the closing stops at once.
    platform::BackgroundJob m_transfer;
};
