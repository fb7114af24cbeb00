#pragma once

#include <QString>
#include <QTreeWidget>

class QTreeWidgetItem;

// The settings list control: captioned groups of check items, drawn as a two-level tree. A group and an
// item are named by keys within the list; keys compare without regard to case. Two groups may share a
// key, each keeping its own caption and items, because items are found by their own key. When two items
// share a key, the first added is the one Value and SetValue reach. A caption longer than the list is
// wide wraps onto further lines, and each caption is its row's tooltip as well.
class uListSettings : public QTreeWidget
{
    Q_OBJECT

public:
    explicit uListSettings(QWidget *parent = nullptr);

    // Removes every group and item.
    void Clear();
    // Adds a group at the end and returns its node (owned by the list).
    QTreeWidgetItem *AddGroup(const QString &key, const QString &caption);
    // Adds a check item at the end of group; null (nothing added) without a group of this list.
    QTreeWidgetItem *AddItem(QTreeWidgetItem *group, const QString &key, const QString &caption, bool value);

    // The state of the item with that key as the user left it; false when no item has the key.
    bool Value(const QString &key) const;
    // Ticks or clears the item with that key; false when no item has it. Raises ItemChanged when the
    // state changes, as a click does.
    bool SetValue(const QString &key, bool value);
    bool HasItem(const QString &key) const { return findItem(key) != nullptr; }

    int GroupCount() const { return topLevelItemCount(); }
    QString GroupKey(int position) const;   // position from 1; "" outside the range

signals:
    // An item's state changed, by the user or by SetValue.
    void ItemChanged(const QString &key, bool value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QTreeWidgetItem *findItem(const QString &key) const;
    void itemStateChanged(QTreeWidgetItem *item, int column);

    bool m_filling = false;
};
