#include "capture/sources/frmSource.h"

#include "capture/config/cSourceConfig.h"
#include "common/ColourValue.h"
#include "capture/frame/cSettings.h"
#include "capture/frame/frmMain.h"
#include "capture/sources/ProcessingStep.h"
#include "capture/sources/cSourceRunner.h"
#include "common/GeneralFunctions.h"
#include "common/ScopedCursor.h"
#include "common/TextFunctions.h"
#include "common/Twips.h"
#include "platform/prompt/iPrompter.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// The window's layout in twips: pixels across and down, and whole twips for pixels.
int px(int twips)
{
    return Twips::ToPixelsX(twips);
}
int py(int twips)
{
    return Twips::ToPixelsY(twips);
}
int twipsX(int pixels)
{
    return int(TextFunctions::RoundHalfEven(Twips::FromPixelsX(pixels)));
}
int twipsY(int pixels)
{
    return int(TextFunctions::RoundHalfEven(Twips::FromPixelsY(pixels)));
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
// The raw story beside the list, with the debug log on: about 35 characters of a wire story a line.
constexpr int kRawStoryLeastWidth = 3900;

} // namespace

frmSource::frmSource(frmMain &main, cSourceRunner &runner, QWidget *parent)
    : QWidget(parent)
    , m_main(main)
    , m_runner(runner)
{
    setObjectName(QStringLiteral("frmSource"));
    buildWindow();
    connectRunner();
    m_viewRefresh.setSingleShot(true);
    connect(&m_viewRefresh, &QTimer::timeout, this, &frmSource::refreshView);
}

// Here, where QTreeWidgetItem is whole: the window owns the rows waiting for its list.
frmSource::~frmSource() = default;

frmMain::SourceFactories frmSource::Factories()
{
    return {[](iSourceProgram &program) -> std::unique_ptr<iSourceRunner> { return std::make_unique<cSourceRunner>(program); },
            [](frmMain &main, iSourceRunner &runner) -> iSourceWindow * {
                // The program's runners are the ones made above.
                auto *own = dynamic_cast<cSourceRunner *>(&runner);
                return own ? new frmSource(main, *own) : nullptr;
            }};
}

void frmSource::connectRunner()
{
    cSourceRunner *runner = &m_runner;
    connect(&runner->Status(), &SourceStatus::lampChanged, this, &frmSource::showLamp);
    connect(&runner->Status(), &SourceStatus::statusBarTextChanged, m_statusPanel, &QLabel::setText);
    connect(&runner->Status(), &SourceStatus::textCaptionChanged, lblTextCapture, &QLabel::setText);
    connect(&runner->Status(), &SourceStatus::audioCaptionChanged, lblAudioCapture, &QLabel::setText);
    connect(runner, &cSourceRunner::audioStatusChanged, lblAudioStatus, &QLabel::setText);
    connect(runner, &cSourceRunner::mailStatusChanged, lblCurrentStatus, &QLabel::setText);
    connect(runner, &cSourceRunner::sourceNameChanged, this,
            [this](const QString &name) { lblSourceName->setText(QLatin1Char(' ') + name); });
    connect(runner, &cSourceRunner::configuredChanged, this, &frmSource::showConfigured);
    connect(runner, &cSourceRunner::recentItemAdded, this,
            [this](enNewsItemType type, qint32, const QDateTime &captured, const QString &title, const QString &audio,
                   const QString &category) { addRecentRow(type, captured, title, audio, category); });
    connect(runner, &cSourceRunner::rawStoryShown, this, &frmSource::showRawStory);
    connect(runner, &cSourceRunner::wireTextShown, this, &frmSource::showWireText);
    connect(runner, &cSourceRunner::portOpenFailed, this, [this](const QString &message) {
        platform::Prompter().show(message, platform::PromptButtons::Ok, platform::PromptIcon::Exclamation,
                                                 {}, this);
    });
}

void frmSource::buildWindow()
{
    cmdSettings = new QPushButton(QStringLiteral("Settings"), this);
    cmdSettings->setObjectName(QStringLiteral("cmdSettings"));
    cmdSettings->setGeometry(0, py(60), px(1200), py(330));
    connect(cmdSettings, &QPushButton::clicked, this, &frmSource::cmdSettings_Click);

    picStatus = new QWidget(this);
    picStatus->setObjectName(QStringLiteral("picStatus"));
    picStatus->setGeometry(px(60), py(60), px(9000), py(330));
    picStatus->installEventFilter(this);
    imgStatus = new QLabel(picStatus);
    imgStatus->setObjectName(QStringLiteral("imgStatus"));
    imgStatus->setGeometry(px(30), py(45), px(240), py(240));
    imgStatus->installEventFilter(this);
    lblSourceName = new QLabel(picStatus);
    lblSourceName->setObjectName(QStringLiteral("lblSourceName"));
    lblSourceName->setGeometry(px(360), 0, px(8000), py(330));
    QFont bold = lblSourceName->font();
    bold.setBold(true);
    lblSourceName->setFont(bold);

    picMain = new QWidget(this);
    picMain->setObjectName(QStringLiteral("picMain"));
    picMain->setGeometry(px(60), py(450), px(11800), py(2100));
    lblTextCaptureDesc = new QLabel(QStringLiteral("Text:"), picMain);
    lblTextCaptureDesc->setGeometry(0, 0, px(780), py(270));
    lblTextCapture = new QLabel(QStringLiteral("(Not in use)"), picMain);
    lblTextCapture->setObjectName(QStringLiteral("lblTextCapture"));
    lblTextCapture->setGeometry(px(780), 0, px(5000), py(270));
    lblAudioCaptureDesc = new QLabel(QStringLiteral("Audio:"), picMain);
    lblAudioCaptureDesc->setGeometry(px(5900), 0, px(700), py(270));
    lblAudioCapture = new QLabel(picMain);
    lblAudioCapture->setObjectName(QStringLiteral("lblAudioCapture"));
    lblAudioCapture->setGeometry(px(6600), 0, px(5000), py(270));
    lblCurrentStatus = new QLabel(picMain);
    lblCurrentStatus->setGeometry(0, py(300), px(770), py(600));
    lblCurrentStatus->setWordWrap(true);
    lblAudioStatus = new QLabel(picMain);
    lblAudioStatus->setGeometry(0, py(900), px(770), py(600));
    lblAudioStatus->setWordWrap(true);
    txtRawStory = new QTextEdit(picMain);
    txtRawStory->setObjectName(QStringLiteral("txtRawStory"));
    txtRawStory->setReadOnly(true);
    txtRawStory->setGeometry(0, py(1500), px(770), py(600));

    lvwRecentItems = new QTreeWidget(picMain);
    lvwRecentItems->setObjectName(QStringLiteral("lvwRecentItems"));
    MakeSelectionReadable(lvwRecentItems);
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
    // Hidden while no work reports progress: an empty bar at the corner reads as a text box.
    prgProgress->hide();
}

void frmSource::LoadWindow()
{
    txtRawStory->setVisible(GeneralFunctions::DebugLevel() != 0);
    m_runner.WriteSourceLog(QStringLiteral("Set Audio Icons OK"));
    resize(px(12000), py(3370));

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

    m_runner.WriteSourceLog(QStringLiteral("Positioned and Set default text formats"));
}

void frmSource::closeEvent(QCloseEvent *event)
{
    // A source window closes only with its slot, which the program closes (with the main window or a
    // removal): its own close control is refused.
    m_runner.WriteSourceLog(QStringLiteral("Started QueryUnload 0,0"), 5, 1);
    m_runner.WriteSourceLog(QStringLiteral("Exit as from Control Menu"), 5, 2);
    event->ignore();
}

void frmSource::cmdSettings_Click()
{
    m_runner.WriteSourceLog(QStringLiteral("Starting Manual Display Settings"), 5, 1);
    const auto &showSettings = m_main.Dialogs().SourceSettings;
    const qint16 slot = m_runner.SourceNumber();
    // Busy while the dialog is open: a close meanwhile waits, so the window is never deleted under it.
    const ProcessingStep busy(m_runner);
    // The dialog says whether the slot file was saved; only then is the source reloaded and restarted.
    if (showSettings && showSettings(m_main.Program().SourceSlotFile(slot), m_main)) {
        ScopedCursor hourglass(Qt::WaitCursor);
        repaint();
        m_main.Program().SourceSettingsSaved(slot);
        picMain_Resize();
    }
    m_runner.WriteSourceLog(QStringLiteral("Finished Manual Display Settings"), 5, 2);
}

void frmSource::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmSource::Form_Resize()
{
    const int W = twipsX(width());
    const int H = twipsY(height());
    if (isMinimized() || W <= 1000 || H <= 2000)
        return;
    const int statusHeight = twipsY(StatusBar1->sizeHint().height());
    cmdSettings->move(px(W - 60) - cmdSettings->width(), cmdSettings->y());
    picStatus->resize(qMax(1, cmdSettings->x() - px(60) - picStatus->x()), picStatus->height());
    lblSourceName->resize(qMax(1, picStatus->width() - px(60) - lblSourceName->x()), lblSourceName->height());
    pnlSourceDisabled->setGeometry(px(60), py(60), qMax(1, cmdSettings->x() - px(90)), qMax(1, py(H - statusHeight - 90)));
    picMain->resize(qMax(1, width() - 2 * picMain->x()), qMax(1, py(H - statusHeight - twipsY(picMain->y()) - 90)));
    picMain_Resize();
    StatusBar1->setGeometry(0, height() - py(statusHeight), width(), py(statusHeight));
    // The title column takes what the other columns leave; a width that comes out negative is not applied.
    const int title = twipsX(lvwRecentItems->width()) - recentColumnsBesideTitle() - 320;
    if (lvwRecentItems->columnCount() > kTitleColumn && title > 0)
        lvwRecentItems->header()->resizeSection(kTitleColumn, px(title));
}

void frmSource::picMain_Resize()
{
    const int others = recentColumnsBesideTitle();
    // With the debug log on, the raw text shares the room right of the status column with the list: the
    // status column alone is too narrow to read a story in. The list keeps what its columns need with
    // the title at its design width, as far as the raw text keeps enough to read a story in; up to two
    // fifths of a wider window go to the raw text.
    const int room = qMax(2, picMain->width() - px(780));
    int raw = 0;
    if (txtRawStory->isVisibleTo(this)) {
        const int listWanted = px(others + kRecentColumns[kTitleColumn].width + 90 + 225);
        raw = qMin(room * 2 / 5, qMax(px(kRawStoryLeastWidth), room - listWanted));
    }
    const int listHeight = qMax(1, picMain->height() - py(300));
    lvwRecentItems->setGeometry(px(780), py(300), qMax(1, room - raw), listHeight);
    if (raw > 0)
        txtRawStory->setGeometry(px(780) + room - raw + px(60), py(300), qMax(1, raw - px(60)), listHeight);
    if (lvwRecentItems->columnCount() <= kTitleColumn)
        return;
    lvwRecentItems->header()->resizeSection(
        kTitleColumn, px(qMax(1000, twipsX(lvwRecentItems->width()) - 90 - 225 - others)));
}

int frmSource::recentColumnsBesideTitle() const
{
    int twips = 0;
    for (int i = 0; i < lvwRecentItems->columnCount(); ++i) {
        if (i != kTitleColumn)
            twips += twipsX(lvwRecentItems->header()->sectionSize(i));
    }
    return twips;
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

void frmSource::showConfigured(bool configured)
{
    // The raw story of the debug log belongs to a running source; beside the panel it would stand out from
    // under the settings button.
    txtRawStory->setVisible(configured && GeneralFunctions::DebugLevel() != 0);
    if (configured) {
        pnlSourceDisabled->hide();
        lvwRecentItems->show();
        return;
    }
    pnlSourceDisabled->setGeometry(px(900), py(90), px(8715), py(2025));
    pnlSourceDisabled->setText(QStringLiteral("This Source has not been enabled\n(To enable it, click the Settings button in the top right corner)"));
    pnlSourceDisabled->show();
    lblSourceName->clear();
    lvwRecentItems->hide();
    pnlSourceDisabled->raise();
    Form_Resize();
}

void frmSource::showRawStory(const QString &text, bool html)
{
    m_pending.rawStory = RawStoryText{text, html, false};
    queueViewRefresh();
}

void frmSource::showWireText(const QString &text)
{
    m_pending.rawStory = RawStoryText{text, false, true};
    queueViewRefresh();
}

void frmSource::queueViewRefresh()
{
    if (m_viewRefresh.isActive())
        return;
    const qint64 since = m_pending.refreshed.isValid() ? m_pending.refreshed.elapsed() : kViewRefreshMs;
    m_viewRefresh.start(int(qMax<qint64>(0, kViewRefreshMs - since)));
}

void frmSource::refreshView()
{
    m_pending.refreshed.start();
    showRecentRows();
    if (m_pending.recentScroll) {
        m_pending.recentScroll = false;
        if (const int count = lvwRecentItems->topLevelItemCount(); count > 0)
            lvwRecentItems->scrollToItem(lvwRecentItems->topLevelItem(count - 1));
    }
    if (!m_pending.rawStory)
        return;
    const RawStoryText shown = std::move(*m_pending.rawStory);
    m_pending.rawStory.reset();
    txtRawStory->setWordWrapMode(RawStoryBox::WrapModeFor(shown.text));
    if (shown.html)
        txtRawStory->setHtml(shown.text);
    else
        txtRawStory->setPlainText(shown.text);
    if (shown.atEnd)
        txtRawStory->moveCursor(QTextCursor::End);
}
