// How a source is doing: the status lamp, the status bar and the recent items.
#include "capture/sources/frmSource.h"

#include "capture/sources/cSourceRunner.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStatusBar>
#include <QTreeWidget>

#include <memory>

namespace {

constexpr int kMaximumRecentItems = 1000;

QPixmap lampPicture(const QColor &colour)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(160));
    painter.setBrush(colour);
    painter.drawEllipse(1, 1, 14, 14);
    return picture;
}

QIcon rowIcon(enNewsItemType type)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QColor(90, 90, 90));
    if (type == nitStory) {   // "page"
        painter.setBrush(Qt::white);
        painter.drawRect(3, 1, 10, 13);
        for (int y = 4; y <= 11; y += 3)
            painter.drawLine(5, y, 11, y);
    } else if (type == nitAudio) {   // "waveform"
        for (int x = 2, i = 0; x < 15; x += 2, ++i) {
            const int h = (i % 3 + 1) * 3;
            painter.drawLine(x, 8 - h / 2, x, 8 + h / 2);
        }
    } else {   // "blankpage"
        painter.setBrush(Qt::white);
        painter.drawRect(3, 1, 10, 13);
    }
    return QIcon(picture);
}

} // namespace

void frmSource::showLamp(qint32 led, const QString &text)
{
    switch (led) {
    case cSourceRunner::ledRed:
        imgStatus->setPixmap(lampPicture(QColor(220, 30, 30)));
        break;
    case cSourceRunner::ledYellow:
        imgStatus->setPixmap(lampPicture(QColor(240, 200, 0)));
        break;
    case cSourceRunner::ledGreen:
        imgStatus->setPixmap(lampPicture(QColor(30, 180, 30)));
        break;
    default:
        break;
    }
    imgStatus->setToolTip(text);
    picStatus->setToolTip(text);
}

qint32 frmSource::StatusLamp() const
{
    return m_runner.Status().Lamp();
}

QString frmSource::StatusText() const
{
    return m_runner.Status().LampText();
}

QString frmSource::StatusBarText() const
{
    return m_statusPanel->text();
}

void frmSource::addRecentRow(enNewsItemType ItemType, const QDateTime &Captured, const QString &Title,
                             const QString &AudioText, const QString &CategoryText)
{
    // Made apart from the list: texts set on a row of the list would each tell the view.
    auto row = std::make_unique<QTreeWidgetItem>();
    QIcon &icon = m_recentRowIcons[int(ItemType)];
    if (icon.isNull())
        icon = rowIcon(ItemType);
    row->setIcon(0, icon);
    row->setText(1, QLocale().toString(Captured, QLocale::ShortFormat));
    row->setText(2, Title);
    row->setText(3, AudioText);
    row->setText(4, CategoryText);
    m_pending.recentRows.push_back(std::move(row));
    // A row after a quiet while is shown at once; those that follow it within a refresh join the list
    // together with the window's next refresh, so a burst lays out and draws the list once a refresh.
    const bool quiet = !m_pending.recentShown.isValid() || m_pending.recentShown.elapsed() >= kViewRefreshMs;
    if (m_pending.recentRows.size() == 1 && quiet)
        showRecentRows();
    queueViewRefresh();
}

void frmSource::showRecentRows()
{
    if (m_pending.recentRows.empty())
        return;
    m_pending.recentShown.start();
    // The list keeps the newest rows: the oldest of the list, then of the batch, make room.
    const int adding = int(qMin<size_t>(m_pending.recentRows.size(), kMaximumRecentItems));
    const auto firstKept = m_pending.recentRows.end() - adding;
    const int dropped = qMax(0, lvwRecentItems->topLevelItemCount() + adding - kMaximumRecentItems);
    if (dropped > 0)
        lvwRecentItems->model()->removeRows(0, dropped);
    QList<QTreeWidgetItem *> rows;
    rows.reserve(adding);
    for (auto it = firstKept; it != m_pending.recentRows.end(); ++it)
        rows << it->release();   // the list owns them from here
    m_pending.recentRows.clear();
    lvwRecentItems->addTopLevelItems(rows);
    // Scrolled to the newest row with the window's next refresh.
    m_pending.recentScroll = true;
}

void frmSource::imgStatus_Click()
{
    m_runner.ClearNotice();
}

bool frmSource::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == imgStatus) {
            imgStatus_Click();
            return true;
        }
        if (watched == picStatus) {
            cmdSettings_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
