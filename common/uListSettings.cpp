#include "uListSettings.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

constexpr int listSettingsKeyRole = Qt::UserRole;
constexpr int listSettingsStateRole = Qt::UserRole + 1;   // the state last reported, to tell real changes

// Measures a caption wrapped in the width its row has: the tree view asks a row's height without any
// width, and an item's row stands in from the list's edge by the tree's indentation.
class WrappedCaptions : public QStyledItemDelegate
{
public:
    explicit WrappedCaptions(QTreeView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shown(option);
        initStyleOption(&shown, index);
        int width = m_view->header()->sectionSize(0);
        if (index.parent().isValid())
            width -= m_view->indentation();
        // The style measures the text in the row's width less a picture, but not less the tick box.
        if (shown.features & QStyleOptionViewItem::HasCheckIndicator) {
            const QStyle *style = m_view->style();
            width -= style->pixelMetric(QStyle::PM_IndicatorWidth, &shown, m_view)
                     + 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, &shown, m_view) + 1);
        }
        shown.rect = QRect(0, 0, qMax(1, width), QWIDGETSIZE_MAX / 2);
        shown.features |= QStyleOptionViewItem::WrapText;
        return QStyledItemDelegate::sizeHint(shown, index);
    }

private:
    QTreeView *m_view;
};

} // namespace

uListSettings::uListSettings(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every caption whole: wrapped in the list's width, never cut short with "...".
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(true);
    setItemDelegate(new WrappedCaptions(this));
    connect(this, &QTreeWidget::itemChanged, this, &uListSettings::itemStateChanged);
}

void uListSettings::Clear()
{
    clear();
}

QTreeWidgetItem *uListSettings::AddGroup(const QString &key, const QString &caption)
{
    auto *group = new QTreeWidgetItem(this, {caption});
    group->setData(0, listSettingsKeyRole, key);
    group->setToolTip(0, caption);
    group->setFlags(Qt::ItemIsEnabled);
    QFont bold = group->font(0);
    bold.setBold(true);
    group->setFont(0, bold);
    group->setExpanded(true);
    return group;
}

QTreeWidgetItem *uListSettings::AddItem(QTreeWidgetItem *group, const QString &key, const QString &caption, bool value)
{
    if (!group || group->treeWidget() != this || group->parent())
        return nullptr;
    m_filling = true;
    auto *item = new QTreeWidgetItem(group, {caption});
    item->setData(0, listSettingsKeyRole, key);
    item->setToolTip(0, caption);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
    item->setData(0, listSettingsStateRole, value);
    m_filling = false;
    group->setExpanded(true);
    return item;
}

bool uListSettings::Value(const QString &key) const
{
    const QTreeWidgetItem *item = findItem(key);
    return item && item->checkState(0) == Qt::Checked;
}

bool uListSettings::SetValue(const QString &key, bool value)
{
    QTreeWidgetItem *item = findItem(key);
    if (!item)
        return false;
    item->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
    return true;
}

void uListSettings::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    // The rows' heights follow the width their captions wrap in.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}

QString uListSettings::GroupKey(int position) const
{
    const QTreeWidgetItem *group = position >= 1 ? topLevelItem(position - 1) : nullptr;
    return group ? group->data(0, listSettingsKeyRole).toString() : QString();
}

QTreeWidgetItem *uListSettings::findItem(const QString &key) const
{
    for (int g = 0; g < topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem *item = group->child(i);
            if (item->data(0, listSettingsKeyRole).toString().compare(key, Qt::CaseInsensitive) == 0)
                return item;
        }
    }
    return nullptr;
}

void uListSettings::itemStateChanged(QTreeWidgetItem *item, int column)
{
    if (m_filling || column != 0 || !item->parent())
        return;
    const bool value = item->checkState(0) == Qt::Checked;
    if (item->data(0, listSettingsStateRole).toBool() == value)
        return;   // a caption or other change, not the tick
    item->setData(0, listSettingsStateRole, value);
    emit ItemChanged(item->data(0, listSettingsKeyRole).toString(), value);
}
