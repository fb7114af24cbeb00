/*
 * Builds a progress window from hand-placed widgets and gives a running job the setters that drive
 * it. Layout comes from the constants below, and SetShowCancel derives the fixed window size from
 * whichever widget sits rightmost. Progress arrives as a number or as text; the text route ends in
 * SetProgress, which keeps the bar in range. Pressing Cancel just sets a flag for the job to read,
 * while closing the window clears that flag.
 */
#include "common/frmProgress.h"

#include "common/GeneralFunctions.h"
#include "common/TextFunctions.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Fixed places in pixels; 8 pixels are the window's usual margin (120 twips at 96 dots per inch).
constexpr int kMargin = 8;
constexpr int kBarLeft = kMargin;
constexpr int kBarTop = 52;
constexpr int kBarWidth = 300;
constexpr int kRowHeight = 23;
constexpr int kCancelWidth = 75;
constexpr int kCancelLeft = kBarLeft + kBarWidth + kMargin;

} // namespace

frmProgress::frmProgress(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Progress"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);

    lblCurrentTaskDesc = new QLabel(QStringLiteral("Current Task:"), this);
    lblCurrentTaskDesc->setGeometry(kMargin, kMargin, kBarWidth, 17);
    lblCurrentTask = new QLabel(this);
    lblCurrentTask->setGeometry(kMargin, 28, kBarWidth, 17);
    progOverallProcess = new QProgressBar(this);
    progOverallProcess->setGeometry(kBarLeft, kBarTop, kBarWidth, kRowHeight);
    progOverallProcess->setRange(0, 100);
    progOverallProcess->setValue(0);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setGeometry(kCancelLeft, kBarTop, kCancelWidth, kRowHeight);
    cmdCancel->setAutoDefault(false);
    lblHiddenProgress = new QLabel(this);
    lblHiddenProgress->hide();
    connect(cmdCancel, &QPushButton::clicked, this, &frmProgress::cmdCancel_Click);

    // Must follow the creation of the bar and the button, whose geometry it reads.
    SetShowCancel(m_showCancel);
    m_cancelRequested = false;
    cmdCancel->setEnabled(true);
}

void frmProgress::SetShowCancel(bool ShowCancel)
{
    m_showCancel = ShowCancel;
    // The width with the button is 316 + 75 + 8 = 399 pixels, without it 8 + 300 + 8 = 316; the
    // height is 83 either way.
    const QRect edge = ShowCancel ? cmdCancel->geometry() : progOverallProcess->geometry();
    setFixedSize(edge.x() + edge.width() + kMargin, kBarTop + kRowHeight + kMargin);
    cmdCancel->setVisible(ShowCancel);
    if (ShowCancel)
        cmdCancel->setEnabled(true);
}

void frmProgress::SetBackColour(quint32 NewColour)
{
    const QColor colour(GeneralFunctions::RedPart(NewColour), GeneralFunctions::GreenPart(NewColour),
                        GeneralFunctions::BluePart(NewColour));
    for (QWidget *widget : {static_cast<QWidget *>(this), static_cast<QWidget *>(lblCurrentTaskDesc),
                            static_cast<QWidget *>(lblCurrentTask)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
}

void frmProgress::SetCurrentTaskCaption(const QString &NewCaption)
{
    lblCurrentTask->setText(NewCaption);
    lblCurrentTask->repaint();
}

void frmProgress::SetWindowCaption(const QString &NewCaption)
{
    setWindowTitle(NewCaption);
}

void frmProgress::SetProgress(qint16 NewValue)
{
    // QProgressBar ignores a value outside its range, so without the clamp 150 would leave the bar
    // where it was instead of at 100.
    progOverallProcess->setValue(
        GeneralFunctions::Clamp(NewValue, progOverallProcess->minimum(), progOverallProcess->maximum()));
}

void frmProgress::SetHiddenProgress(const QString &Caption)
{
    lblHiddenProgress->setText(Caption);
    // For example, a value of 70000 becomes 32767 here and 100 in SetProgress.
    const double value = TextFunctions::LeadingNumber(Caption);
    // Limited to the 16-bit range first, so a huge number cannot overflow on its way to the bar.
    const double limited = std::clamp(std::nearbyint(value), double(std::numeric_limits<qint16>::min()),
                                      double(std::numeric_limits<qint16>::max()));
    SetProgress(static_cast<qint16>(limited));
}

void frmProgress::cmdCancel_Click()
{
    // The flag stays up until SetCancelRequested or closing clears it; showing the button again
    // enables it but leaves the flag alone.
    cmdCancel->setEnabled(false);
    m_cancelRequested = true;
}

// QDialog's own closeEvent would go through reject(), which is empty here, so it is bypassed. With
// the flag cleared, a job does not see closing as a request to cancel.
void frmProgress::closeEvent(QCloseEvent *event)
{
    SetShowCancel(false);
    m_cancelRequested = false;
    // Past the refusing reject(): the close box does close the window.
    QDialog::done(QDialog::Rejected);
    event->accept();
}
