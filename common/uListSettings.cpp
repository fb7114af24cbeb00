#include "uListSettings.h"

#include <QHeaderView>

namespace {

constexpr int listSettingsKeyRole = Qt::UserRole;
constexpr int listSettingsStateRole = Qt::UserRole + 1;   // the state last reported, to tell real changes

} // namespace

uListSettings::uListSettings(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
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
