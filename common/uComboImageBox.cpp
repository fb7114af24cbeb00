/*
 * Turns positions counted from 1 into QComboBox's indexes from 0 and keeps each entry's value and
 * image key as item data.
 */
#include "uComboImageBox.h"

#include "common/ImageList.h"

namespace {

constexpr int comboValueRole = Qt::UserRole;
constexpr int comboImageKeyRole = Qt::UserRole + 1;

} // namespace

uComboImageBox::uComboImageBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    // activated fires for the user's picks and not for setCurrentIndex, so SelectValue raises no
    // Selected.
    connect(this, &QComboBox::activated, this, [this](int index) { emit Selected(index + 1); });
}

void uComboImageBox::Clear()
{
    clear();
}

int uComboImageBox::AddItem(const QString &text, qint16 value, const QString &imageKey)
{
    const QIcon icon = m_images && !imageKey.isEmpty() ? m_images->Icon(imageKey) : QIcon();
    // addItem stores its data argument under Qt::UserRole, the same role as comboValueRole;
    // SelectValue and ItemValue find the value there.
    addItem(icon, text, int(value));
    setItemData(count() - 1, imageKey, comboImageKeyRole);
    return count();
}

bool uComboImageBox::SelectValue(qint16 value)
{
    const int index = findData(int(value), comboValueRole);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}

QString uComboImageBox::SelectedText() const
{
    return currentIndex() >= 0 ? currentText() : QString();
}

qint16 uComboImageBox::ItemValue(int position) const
{
    // Position 0, no selection, lands here too, so SelectedValue gives 0.
    if (position < 1 || position > count())
        return 0;
    return qint16(itemData(position - 1, comboValueRole).toInt());
}

QString uComboImageBox::ItemText(int position) const
{
    return position >= 1 && position <= count() ? itemText(position - 1) : QString();
}

QString uComboImageBox::ItemImageKey(int position) const
{
    return position >= 1 && position <= count() ? itemData(position - 1, comboImageKeyRole).toString() : QString();
}
