// How a source is doing: the status lamp, the status bar, the log and the recent items.
#include "capture/sources/frmSource.h"

#include "common/DebugLog.h"
#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsAudio.h"
#include "newsmodel/cNewsStory.h"
#include "platform/category/CategoryItem.h"
#include "platform/playout/HDItemList.h"
#include "platform/playout/PlayoutMediaItem.h"
#include "capture/frame/frmMain.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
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

QString categoryText(qint16 category, const std::shared_ptr<platform::CategoryItem> &tree)
{
    const QString fallback = QStringLiteral("Category ") + QString::number(category);
    const platform::CategoryItem *node = tree ? tree->FindItem(category) : nullptr;
    return node ? node->Description() : fallback;
}

} // namespace

void frmSource::SetDisplayStatus(qint32 StatusLED, const QString &ToolTipText)
{
    WriteSourceLog("Starting SetDisplayStatus " + QString::number(StatusLED) + "," + ToolTipText, 5, 1);
    QString text = ToolTipText;
    switch (StatusLED) {
    case ledRed:
        imgStatus->setPixmap(lampPicture(QColor(220, 30, 30)));
        break;
    case ledYellow:
        imgStatus->setPixmap(lampPicture(QColor(240, 200, 0)));
        text += QStringLiteral(" (click to clear)");
        break;
    case ledGreen:
        imgStatus->setPixmap(lampPicture(QColor(30, 180, 30)));
        break;
    default:
        break;
    }
    imgStatus->setToolTip(text);
    picStatus->setToolTip(text);
    m_lampState = StatusLED;
    m_lampText = text;
    WriteSourceLog(QStringLiteral("Finished SetDisplayStatus"), 5, 2);
}

void frmSource::SetStatusBarText(const QString &text)
{
    m_statusPanel->setText(text);
}

QString frmSource::StatusBarText() const
{
    return m_statusPanel->text();
}

void frmSource::WriteSourceLog(const QString &text, qint32 level, qint32 indent)
{
    WriteDebugLog(QStringLiteral("S%1-").arg(int(m_sourceNumber), 2, 10, QLatin1Char('0')) + text, level, indent);
}

void frmSource::AddRecentItem(enNewsItemType ItemType, qint32 Reference, const QDateTime &Captured, const QString &Title,
                              const QString &AudioText, const QString &CategoryText)
{
    Q_UNUSED(Reference);
    while (lvwRecentItems->topLevelItemCount() >= kMaximumRecentItems)
        delete lvwRecentItems->takeTopLevelItem(0);
    auto *row = new QTreeWidgetItem(lvwRecentItems);
    QIcon &icon = m_recentRowIcons[int(ItemType)];
    if (icon.isNull())
        icon = rowIcon(ItemType);
    row->setIcon(0, icon);
    row->setText(1, QLocale().toString(Captured, QLocale::ShortFormat));
    row->setText(2, shownPart(Title, kRecentTitleShown));
    row->setText(3, AudioText);
    row->setText(4, CategoryText);
    // Scrolled to the newest row once the event loop turns: the list's layout over all its rows runs once
    // for the rows a burst adds in one turn, not once for each.
    QTimer::singleShot(0, lvwRecentItems, [list = lvwRecentItems] {
        if (const int count = list->topLevelItemCount(); count > 0)
            list->scrollToItem(list->topLevelItem(count - 1));
    });
}

void frmSource::AddRecentStory(const cNewsStory *story)
{
    if (!story)
        return;
    const cNewsDB *database = m_main.NewsDatabase();
    const QString category = categoryText(story->Category(), database ? database->StoryCategories() : nullptr);
    QStringList audio;
    if (const HDItemList *items = story->HDItems()) {
        for (int position = 1; position <= items->Count(); ++position) {
            if (const auto media = items->Item(position).MediaItem)
                audio << media->MediaId();
        }
    }
    AddRecentItem(nitStory, story->Reference(), QDateTime::currentDateTime(), story->Title(),
                  audio.join(QLatin1Char(',')), category);
}

void frmSource::AddRecentAudio(cNewsAudio *audio)
{
    if (!audio)
        return;
    const cNewsDB *database = m_main.NewsDatabase();
    const QString category = categoryText(audio->Category(), database ? database->AudioCategories() : nullptr);
    const std::shared_ptr<PlayoutMediaItem> media = audio->MediaItem();
    AddRecentItem(nitAudio, audio->Reference(), QDateTime::currentDateTime(), media ? media->Title() : QString(),
                  media ? media->MediaId() : QString(), category);
}

void frmSource::imgStatus_Click()
{
    // Stories waiting in the spool are no notice to clear: the lamp goes green once they are filed.
    if (m_lampState == ledYellow && SpooledStoryCount() == 0)
        SetDisplayStatus(ledGreen, QStringLiteral("Running OK"));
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
