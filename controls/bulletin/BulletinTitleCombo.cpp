#include "controls/bulletin/BulletinTitleCombo.h"

BulletinTitleCombo::BulletinTitleCombo(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    // A typed title names the bulletin; it never becomes an entry of the list.
    setInsertPolicy(QComboBox::NoInsert);
    // Nor is a typed title completed to another bulletin's.
    setCompleter(nullptr);
}

void BulletinTitleCombo::showPopup()
{
    if (m_dropDown)
        m_dropDown();
    QComboBox::showPopup();
}

void BulletinTitleCombo::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    emit GotFocus();
}
