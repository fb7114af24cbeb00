#include "controls/storylist/StoryListDelegate.h"

#include "controls/storylist/StoryListModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

namespace {

constexpr int kPictureColumn = 1;
// Enough for a few screenfuls of cells on the tallest screen.
constexpr size_t kMostLaidOut = 4096;

// The text of one cell on one line, laid out as the style lays it: its line as wide as the cell's text,
// left-aligned and centred in height, breaking only where the text does.
void layOutLine(QTextLayout &layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
}

} // namespace

bool StoryListDelegate::Key::operator==(const Key &other) const
{
    return width == other.width && text == other.text && font == other.font;
}

size_t StoryListDelegate::KeyHash::operator()(const Key &key) const
{
    return qHash(key.text, size_t(key.width));
}

StoryListDelegate::StoryListDelegate(const StoryListModel &rows, QObject *parent)
    : QStyledItemDelegate(parent), m_rows(rows)
{
}

StoryListDelegate::~StoryListDelegate() = default;

// As the style elides a cell's text: at the right, only when its line is wider than the cell's text.
const StoryListDelegate::Laid &StoryListDelegate::laidOut(const QString &text, const QFont &font, int width) const
{
    Key key{text, font, width};
    if (const auto found = m_laid.find(key); found != m_laid.end())
        return found->second;
    if (m_laid.size() >= kMostLaidOut)
        m_laid.clear();
    QTextLayout whole(text, font);
    layOutLine(whole, width);
    Laid laid;
    laid.height = whole.boundingRect().size().toSize().height();
    const bool elided = whole.lineCount() > 0 && whole.lineAt(0).naturalTextWidth() > width;
    laid.layout = std::make_unique<QTextLayout>(elided ? QFontMetrics(font).elidedText(text, Qt::ElideRight, width) : text, font);
    layOutLine(*laid.layout, width);
    return m_laid.emplace(std::move(key), std::move(laid)).first->second;
}

void StoryListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    constexpr QStyle::State kStyled = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
    const int column = index.column();
    if (column == kPictureColumn || column > StoryListModel::kMediaColumn || (option.state & kStyled)
        || (option.features & QStyleOptionViewItem::WrapText) || option.direction != Qt::LeftToRight
        || option.textElideMode != Qt::ElideRight || index.model() != &m_rows) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const StoryListModel::Cell cell = m_rows.cell(index.row(), column);
    const QRect &rect = option.rect;
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    const Laid *laid = cell.text.isEmpty() ? nullptr : &laidOut(cell.text, *cell.font, rect.width() - 2 * margin);
    // A text taller than its row would be cut by the style: drawn there.
    if (laid && laid->height > rect.height()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->fillRect(rect, QColor::fromRgb(cell.back));
    if (!laid)
        return;
    const QPen pen = painter->pen();
    painter->setPen(QColor::fromRgb(cell.fore));
    laid->layout->draw(painter, QPointF(rect.x() + margin, rect.y() + (rect.height() - laid->height) / 2));
    painter->setPen(pen);
}
