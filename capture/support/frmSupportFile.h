#pragma once

#include "common/ScopedCursor.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class PlaySysAudio;
class PlaySysGeneral;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPlainTextEdit;
class QPushButton;
class QTemporaryDir;
class QWidget;
class SupportFileGenerator;

// "Create Support File": the user describes a problem, may add carts, and makes a support file holding
// the reason, the product's settings (passwords removed), the playout system's support files and the
// carts' audio; the file is then uploaded to the support service or saved locally. Modeless; it refuses
// to close (close box and Esc alike) while a file is being made or sent. The upload goes on from the event
// loop: Make File returns while it runs, and the run ends (Generating false) once its result was dealt
// with. Destroying the window during an upload cancels it.
class frmSupportFile : public QDialog
{
    Q_OBJECT
public:
    // playoutGeneral and playoutAudio may be null (no playout system): the cart options are then off.
    frmSupportFile(PlaySysGeneral *playoutGeneral, PlaySysAudio *playoutAudio, QWidget *owner = nullptr);
    ~frmSupportFile() override;

    SupportFileGenerator &Generator() { return *SupportFileGenerator1; }
    bool Generating() const { return m_generating; }

    // The controls, public as every form's are.
    QPlainTextEdit *txtReason;
    QCheckBox *chkSondrel;
    QCheckBox *chkSendCart;
    QListWidget *listCarts;
    QPushButton *cmdAddCart;
    QPushButton *cmdRemoveCart;
    QLineEdit *txtSupportID;
    QPushButton *cmdEditPerson;
    QPushButton *cmdMakeFile;
    QWidget *pnlStatus;
    QLabel *lblStatus;
    QProgressBar *prgProgress;
    QPushButton *cmdStop;

    void cmdAddCart_Click();
    void cmdRemoveCart_Click();
    void cmdMakeFile_Click();
    void cmdStop_Click();
    void cmdEditPerson_Click();

    static QString Placeholder();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void connectGenerator();
    void chkSendCart_Click();
    void listCarts_Click();
    void ShowStatus(const QString &caption);
    void HideStatus();
    void OfferUpload();
    void startUpload();
    void uploadEnded(qint32 result);
    void endRun(bool generatorFinish);
    void setBusy(bool busy);
    bool refuseCloseWhileBusy();
    void warn(const QString &text);

    PlaySysGeneral *m_playoutGeneral;
    PlaySysAudio *m_playoutAudio;
    SupportFileGenerator *SupportFileGenerator1;
    QGroupBox *fraReason;
    QGroupBox *fraInformation;
    bool StopRequested = false;
    bool m_generating = false;
    // Of the run under way: the private folder of its cart archives, and the wait pointer of its upload.
    std::unique_ptr<QTemporaryDir> m_archives;
    std::optional<ScopedCursor> m_uploadCursor;
};

// The main window's "Create Support File" command: shows the window modeless with owner as its owner, or
// brings the open one forward.
frmSupportFile *ShowSupportFileWindow(QWidget *owner);
