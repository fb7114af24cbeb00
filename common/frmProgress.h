#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

// A small topmost window with a task caption, a progress bar and an optional Cancel button for a long
// job. It shows without taking the focus. Cancel only raises CancelRequested (and disables itself, so it
// cannot be pressed twice); the job polls the flag, lets pending events run between its steps and decides
// when to stop. Escape does not close the window; closing it resets both flags.
class frmProgress : public QDialog
{
    Q_OBJECT

public:
    explicit frmProgress(QWidget *parent = nullptr);

    bool CancelRequested() const { return m_cancelRequested; }
    void SetCancelRequested(bool CancelRequested) { m_cancelRequested = CancelRequested; }
    bool ShowCancel() const { return m_showCancel; }
    // Shows (and enables) or hides the Cancel button; the window widens to take it or narrows to the bar.
    void SetShowCancel(bool ShowCancel);
    // NewColour is 0x00BBGGRR; the window and both labels take it.
    void SetBackColour(quint32 NewColour);
    // Shown and painted at once, so a job that does not yield still shows its step.
    void SetCurrentTaskCaption(const QString &NewCaption);
    void SetWindowCaption(const QString &NewCaption);
    // Clamped to the bar's minimum and maximum.
    void SetProgress(qint16 NewValue);
    // Writes a number as text into the hidden progress label, which sets the progress from its leading
    // number (0 when it has none).
    void SetHiddenProgress(const QString &Caption);

    QLabel *lblCurrentTaskDesc = nullptr;
    QLabel *lblCurrentTask = nullptr;
    QProgressBar *progOverallProcess = nullptr;
    QPushButton *cmdCancel = nullptr;
    QLabel *lblHiddenProgress = nullptr;

public slots:
    void cmdCancel_Click();
    // Escape: the window stays; only the job ends it.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_showCancel = false;
    bool m_cancelRequested = false;
};
