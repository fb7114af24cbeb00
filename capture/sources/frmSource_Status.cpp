// How a source is doing: the status lamp, the status bar and the recent items.
#include "capture/sources/frmSource.h"

#include "capture/sources/cSourceRunner.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStatusBar>
#include <QTreeWidget>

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
    while (lvwRecentItems->topLevelItemCount() >= kMaximumRecentItems)
        delete lvwRecentItems->takeTopLevelItem(0);
    auto *row = new QTreeWidgetItem(lvwRecentItems);
    QIcon &icon = m_recentRowIcons[int(ItemType)];
    if (icon.isNull())
        icon = rowIcon(ItemType);
    row->setIcon(0, icon);
    row->setText(1, QLocale().toString(Captured, QLocale::ShortFormat));
    row->setText(2, Title);
    row->setText(3, AudioText);
    row->setText(4, CategoryText);
    // Scrolled to the newest row with the window's next refresh: the list's layout over all its rows runs
    // once for the rows a burst adds meanwhile, not once for each.
    m_recentScrollPending = true;
    queueViewRefresh();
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
