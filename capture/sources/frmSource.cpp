#include "capture/sources/frmSource.h"

#include "capture/config/cSourceConfig.h"
#include "capture/frame/Twips.h"
#include "capture/frame/cSettings.h"
#include "capture/frame/frmMain.h"
#include "capture/sources/ProcessingStep.h"
#include "capture/sources/cFTP.h"
#include "capture/sources/cWireCapture.h"
#include "capture/sources/uComm3.h"
#include "common/GeneralFunctions.h"
#include "common/ScopedCursor.h"
#include "platform/ipc/MessageWindow.h"
#include "platform/prompt/PromptService.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

int px(int twips)
{
    return TwipsToPixels(twips);
}
int twips(int pixels)
{
    return PixelsToTwips(pixels);
}

struct RecentColumn
{
    const char *key;
    const char *header;
    int width;   // twips
};
constexpr RecentColumn kRecentColumns[] = {{"REFERENCE", "", 360},
                                           {"DATETIME", "Captured Date/Time", 2000},
                                           {"TITLE", "Title", 3500},
                                           {"AUDIO", "Audio", 900},
                                           {"CATEGORY", "Category", 1200}};
constexpr int kDateColumn = 1;
constexpr int kTitleColumn = 2;

} // namespace

frmSource::frmSource(frmMain &main, QWidget *parent)
    : QWidget(parent)
    , m_main(main)
{
    setObjectName(QStringLiteral("frmSource"));
    tmrCheckStoryIndex.setInterval(5000);
    tmrScanAudioFiles.setInterval(5000);
    tmrProcessDownloadedStoryIndex.setInterval(1000);
    connect(&tmrProcessDownloadedStoryIndex, &QTimer::timeout, this, &frmSource::tmrProcessDownloadedStoryIndex_Timer);
    connect(&tmrCheckStoryIndex, &QTimer::timeout, this, &frmSource::tmrCheckStoryIndex_Timer);
    connect(&tmrScanAudioFiles, &QTimer::timeout, this, &frmSource::tmrScanAudioFiles_Timer);
    clsFTP = std::make_unique<cFTP>();
    qnCommCapture = new uComm3(this);
    qnCommBounce = new uComm3(this);
    connect(qnCommCapture, &uComm3::DataReceived, this, &frmSource::qnCommCapture_DataReceived);
    connect(qnCommCapture, &uComm3::PortLost, this, &frmSource::capturePortLost);
    connect(qnCommCapture, &uComm3::PortBack, this, &frmSource::capturePortBack);
    connect(qnCommCapture, &uComm3::OpenFinished, this, &frmSource::captureOpenFinished);
    connect(qnCommBounce, &uComm3::PortLost, this, [this](const QString &reason) {
        WriteSourceLog("Bounce port " + qnCommBounce->Address() + " lost: " + reason + " - reopening it", 5);
    });
    connect(qnCommBounce, &uComm3::PortBack, this, &frmSource::bouncePortBack);
    connect(qnCommBounce, &uComm3::OpenFinished, this, &frmSource::bounceOpenFinished);
    connectMailControl();
    uHWndGrab1 = new platform::MessageWindow({}, this);
    connect(uHWndGrab1, &platform::MessageWindow::copyDataReceived, this, &frmSource::uHWndGrab1_CopyDataReceivedEx,
            Qt::DirectConnection);
    buildWindow();
}

frmSource::~frmSource() = default;

void frmSource::buildWindow()
{
    cmdSettings = new QPushButton(QStringLiteral("Settings"), this);
    cmdSettings->setObjectName(QStringLiteral("cmdSettings"));
    cmdSettings->setGeometry(0, px(60), px(1200), px(330));
    connect(cmdSettings, &QPushButton::clicked, this, &frmSource::cmdSettings_Click);

    picStatus = new QWidget(this);
    picStatus->setObjectName(QStringLiteral("picStatus"));
    picStatus->setGeometry(px(60), px(60), px(9000), px(330));
    picStatus->installEventFilter(this);
    imgStatus = new QLabel(picStatus);
    imgStatus->setObjectName(QStringLiteral("imgStatus"));
    imgStatus->setGeometry(px(30), px(45), px(240), px(240));
    imgStatus->installEventFilter(this);
    lblSourceName = new QLabel(picStatus);
    lblSourceName->setObjectName(QStringLiteral("lblSourceName"));
    lblSourceName->setGeometry(px(360), 0, px(8000), px(330));
    QFont bold = lblSourceName->font();
    bold.setBold(true);
    lblSourceName->setFont(bold);

    picMain = new QWidget(this);
    picMain->setObjectName(QStringLiteral("picMain"));
    picMain->setGeometry(px(60), px(450), px(11800), px(2100));
    lblTextCaptureDesc = new QLabel(QStringLiteral("Text:"), picMain);
    lblTextCaptureDesc->setGeometry(0, 0, px(780), px(270));
    lblTextCapture = new QLabel(QStringLiteral("(Not in use)"), picMain);
    lblTextCapture->setObjectName(QStringLiteral("lblTextCapture"));
    lblTextCapture->setGeometry(px(780), 0, px(5000), px(270));
    lblAudioCaptureDesc = new QLabel(QStringLiteral("Audio:"), picMain);
    lblAudioCaptureDesc->setGeometry(px(5900), 0, px(700), px(270));
    lblAudioCapture = new QLabel(picMain);
    lblAudioCapture->setObjectName(QStringLiteral("lblAudioCapture"));
    lblAudioCapture->setGeometry(px(6600), 0, px(5000), px(270));
    lblCurrentStatus = new QLabel(picMain);
    lblCurrentStatus->setGeometry(0, px(300), px(770), px(600));
    lblCurrentStatus->setWordWrap(true);
    lblAudioStatus = new QLabel(picMain);
    lblAudioStatus->setGeometry(0, px(900), px(770), px(600));
    lblAudioStatus->setWordWrap(true);
    txtRawStory = new QTextEdit(picMain);
    txtRawStory->setObjectName(QStringLiteral("txtRawStory"));
    txtRawStory->setReadOnly(true);
    txtRawStory->setGeometry(0, px(1500), px(770), px(600));

    lvwRecentItems = new QTreeWidget(picMain);
    lvwRecentItems->setObjectName(QStringLiteral("lvwRecentItems"));
    lvwRecentItems->setRootIsDecorated(false);
    lvwRecentItems->setUniformRowHeights(true);
    lvwRecentItems->setIconSize(QSize(16, 16));
    // The TITLE column takes the spare width (the resize handlers size it): no other column stretches.
    lvwRecentItems->header()->setStretchLastSection(false);

    pnlSourceDisabled = new QLabel(this);
    pnlSourceDisabled->setObjectName(QStringLiteral("pnlSourceDisabled"));
    pnlSourceDisabled->setAlignment(Qt::AlignCenter);
    pnlSourceDisabled->setFrameShape(QFrame::StyledPanel);
    pnlSourceDisabled->setAutoFillBackground(true);
    pnlSourceDisabled->hide();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    m_statusPanel = new QLabel(StatusBar1);
    m_statusPanel->setObjectName(QStringLiteral("status"));
    StatusBar1->addWidget(m_statusPanel, 1);
    prgProgress = new QProgressBar(StatusBar1);
    prgProgress->setObjectName(QStringLiteral("progress"));
    prgProgress->setFixedWidth(px(2400));
    prgProgress->setTextVisible(false);
    StatusBar1->addPermanentWidget(prgProgress);
}

void frmSource::LoadWindow()
{
    WriteSourceLog("Started Loading Source " + QString::number(m_sourceNumber), 5, 1);
    txtRawStory->setVisible(GeneralFunctions::DebugLevel() != 0);
    WriteSourceLog(QStringLiteral("Set Audio Icons OK"));
    resize(px(12000), px(3370));

    lvwRecentItems->clear();
    QStringList headers;
    for (const RecentColumn &column : kRecentColumns)
        headers << QLatin1String(column.header);
    lvwRecentItems->setHeaderLabels(headers);
    for (int i = 0; i < int(std::size(kRecentColumns)); ++i)
        lvwRecentItems->header()->resizeSection(i, px(kRecentColumns[i].width));
    // The design width of the date column holds for the design font; a wider font widens it to the
    // widest date and time the rows show, so the time is never cut.
    const QString widestDate = QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
    const int cellMargin = 2 * (lvwRecentItems->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lvwRecentItems) + 1);
    const int dateWidth = lvwRecentItems->fontMetrics().horizontalAdvance(widestDate) + cellMargin + px(120);
    if (dateWidth > lvwRecentItems->header()->sectionSize(kDateColumn))
        lvwRecentItems->header()->resizeSection(kDateColumn, dateWidth);

    qnCommCapture->SetDebugLevel(GeneralFunctions::DebugLevel());
    qnCommBounce->SetDebugLevel(GeneralFunctions::DebugLevel());
    WriteSourceLog(QStringLiteral("Positioned and Set default text formats"));
    LoadSettings();
    WriteSourceLog("Finished Loading Source " + QString::number(m_sourceNumber), 5, 2);
}

bool frmSource::QueryUnload(int reason)
{
    WriteSourceLog("Started QueryUnload 0," + QString::number(reason), 5, 1);
    if (reason == 0) {
        // A source window closes only with the main window or by code (removing a slot).
        WriteSourceLog(QStringLiteral("Exit as from Control Menu"), 5, 2);
        return false;
    }
    if (m_loading) {
        platform::PromptService::instance().show(
            QStringLiteral("You must wait for the source to finish loading before you can quit"), platform::PromptButtons::Ok,
            platform::PromptIcon::Exclamation, {}, this);
        WriteSourceLog(QStringLiteral("Exit as still loading"), 5, 2);
        return false;
    }
    // The check in progress stops between two files; what it has not taken the next start takes.
    m_closed = true;
    stopSteps();
    closePorts();
    // What the port delivered before the close is filed now; the story still open is kept for the next
    // start, which goes on with it, so a close never cuts a story in two.
    if (m_wireCapture) {
        m_wireCapture->Flush(false);
        keepOpenStory();
    }
    if (m_spoolTimer)
        m_spoolTimer->stop();
    WriteSourceLog(QStringLiteral("Closing internet handle"));
    tmrProcessDownloadedStoryIndex.stop();
    tmrCheckStoryIndex.stop();
    tmrScanAudioFiles.stop();
    SaveSettings();
    m_closingByCode = true;
    WriteSourceLog(QStringLiteral("Finished QueryUnload"), 5, 2);
    return true;
}

void frmSource::closeEvent(QCloseEvent *event)
{
    if (m_closingByCode || QueryUnload(0))
        event->accept();
    else
        event->ignore();
}

void frmSource::closePorts()
{
    // The bytes the port holds join the wire text first: they were captured before the close.
    if (m_wireCapture && qnCommCapture->IsOpen())
        qnCommCapture->Drain();
    // A connection under way ends here too, so nothing connects behind a closed or reloaded window.
    if (qnCommCapture->IsOpen() || qnCommCapture->IsOpening() || qnCommCapture->IsBouncing()
        || qnCommCapture->IsReopening())
        qnCommCapture->Close();
    if (qnCommBounce->IsOpen() || qnCommBounce->IsOpening() || qnCommBounce->IsReopening())
        qnCommBounce->Close();
    m_captureOpenRetried = false;
    m_bounceOpenRetried = false;
}

void frmSource::capturePortLost(const QString &reason)
{
    WriteSourceLog("Capture port " + qnCommCapture->Address() + " lost: " + reason
                       + " - reopening it every 5 to 60 seconds",
                   5);
    SetDisplayStatus(ledRed, "Capture port lost: " + reason);
}

void frmSource::capturePortBack()
{
    WriteSourceLog("Capture port " + qnCommCapture->Address() + " reopened", 5);
    if (m_captureOpenRetried) {
        // A peer that was not there at the start: its failure no longer stands, and the start goes on.
        m_captureOpenRetried = false;
        m_sourceError = m_errorBeforePorts;
        captureOpenFinished();
        return;
    }
    // Stories still waiting for the database keep the lamp yellow until they are filed.
    if (SpooledStoryCount() > 0)
        showSpoolState(QString());
    else if (!m_sourceError)
        SetDisplayStatus(ledGreen, QStringLiteral("Running OK"));
}

void frmSource::bouncePortBack()
{
    WriteSourceLog("Bounce port " + qnCommBounce->Address() + " reopened", 5);
    if (!m_bounceOpenRetried)
        return;
    m_bounceOpenRetried = false;
    m_sourceError = m_errorBeforePorts;
    // The capture port's own trouble stays on the lamp until it is over.
    if (!qnCommCapture->IsReopening())
        beginFinished();
}

void frmSource::qnCommCapture_DataReceived(const QString &text)
{
    wireCapture().DataReceived(text);
    queueOpenStoryCopy();
}

void frmSource::cmdSettings_Click()
{
    WriteSourceLog(QStringLiteral("Starting Manual Display Settings"), 5, 1);
    const auto &showSettings = m_main.Dialogs().SourceSettings;
    const QString slotFile = m_main.Settings() ? m_main.Settings()->SourceIniFile(m_sourceNumber) : QString();
    // Busy while the dialog is open: a close meanwhile waits, so the window is never deleted under it.
    const ProcessingStep busy(*this);
    // The dialog says whether the slot file was saved; only then is the source reloaded and restarted.
    if (showSettings && showSettings(slotFile, m_main)) {
        ScopedCursor hourglass(Qt::WaitCursor);
        repaint();
        LoadSettings();
        picMain_Resize();
        m_main.UpdateCaptureAudioRange();
        Begin();
    }
    WriteSourceLog(QStringLiteral("Finished Manual Display Settings"), 5, 2);
}

void frmSource::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmSource::Form_Resize()
{
    const int W = twips(width());
    const int H = twips(height());
    if (isMinimized() || W <= 1000 || H <= 2000)
        return;
    const int statusHeight = twips(StatusBar1->sizeHint().height());
    cmdSettings->move(px(W - 60) - cmdSettings->width(), cmdSettings->y());
    picStatus->resize(qMax(1, cmdSettings->x() - px(60) - picStatus->x()), picStatus->height());
    lblSourceName->resize(qMax(1, picStatus->width() - px(60) - lblSourceName->x()), lblSourceName->height());
    pnlSourceDisabled->setGeometry(px(60), px(60), qMax(1, cmdSettings->x() - px(90)), qMax(1, px(H - statusHeight - 90)));
    picMain->resize(qMax(1, width() - 2 * picMain->x()), qMax(1, px(H - statusHeight - twips(picMain->y()) - 90)));
    picMain_Resize();
    StatusBar1->setGeometry(0, height() - px(statusHeight), width(), px(statusHeight));
    // The title column takes what the other columns leave; a width that comes out negative is not applied.
    int others = 0;
    for (int i = 0; i < lvwRecentItems->columnCount(); ++i) {
        if (i != kTitleColumn)
            others += twips(lvwRecentItems->header()->sectionSize(i));
    }
    const int title = twips(lvwRecentItems->width()) - others - 320;
    if (lvwRecentItems->columnCount() > kTitleColumn && title > 0)
        lvwRecentItems->header()->resizeSection(kTitleColumn, px(title));
}

void frmSource::picMain_Resize()
{
    // With the debug log on, the raw text shares the room right of the status column with the list: the
    // status column alone is too narrow to read a story in.
    const int room = qMax(2, picMain->width() - px(780));
    const int raw = txtRawStory->isVisibleTo(this) ? room * 2 / 5 : 0;
    const int listHeight = qMax(1, picMain->height() - px(300));
    lvwRecentItems->setGeometry(px(780), px(300), qMax(1, room - raw), listHeight);
    if (raw > 0)
        txtRawStory->setGeometry(px(780) + room - raw + px(60), px(300), qMax(1, raw - px(60)), listHeight);
    if (lvwRecentItems->columnCount() <= kTitleColumn)
        return;
    int others = 0;
    for (int i = 0; i < lvwRecentItems->columnCount(); ++i) {
        if (i != kTitleColumn)
            others += twips(lvwRecentItems->header()->sectionSize(i));
    }
    lvwRecentItems->header()->resizeSection(kTitleColumn,
                                            px(qMax(1000, twips(lvwRecentItems->width()) - 90 - 225 - others)));
}

QString frmSource::TextCaptureCaption() const
{
    return lblTextCapture->text();
}

QString frmSource::AudioCaptureCaption() const
{
    return lblAudioCapture->text();
}

QString frmSource::SourceNameCaption() const
{
    return lblSourceName->text();
}

bool frmSource::IsDisabledPanelShown() const
{
    return !pnlSourceDisabled->isHidden();
}
