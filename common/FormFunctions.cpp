/*
 * Helpers for Qt form boxes: selecting text, colouring by enabled state, finding entries by their
 * data and swapping key filters. They keep no state of their own; a null widget is passed over, or
 * gives -1 from the searches.
 */
#include "common/FormFunctions.h"

#include "common/KeyFilterValidator.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>

void FormFunctions::SelectAllOnFocus(QWidget *box)
{
    // A failed cast gives null, so a null box or another kind of widget falls through the whole
    // chain untouched.
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(box); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(box))
        spin->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        plain->selectAll();
    else if (auto *rich = qobject_cast<QTextEdit *>(box))
        rich->selectAll();
}

void FormFunctions::EnableControl(QWidget *box, bool enabled)
{
    if (!box)
        return;
    box->setEnabled(enabled);
    // Taken from the application's palette, not the box's, which an earlier call may already have
    // recoloured.
    const QPalette system = QApplication::palette();
    const QColor colour = enabled ? system.color(QPalette::Active, QPalette::Base)
                                  : system.color(QPalette::Active, QPalette::Button);
    QPalette palette = box->palette();
    // One colour for all groups, so that it stays when the window loses focus or the box is
    // disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, colour);
        palette.setColor(group, QPalette::Button, colour);
    }
    box->setPalette(palette);
}

int FormFunctions::FindItemData(const QComboBox *combo, const QVariant &value)
{
    if (!combo)
        return -1;
    for (int index = 0; index < combo->count(); ++index)
        if (combo->itemData(index) == value)
            return index;
    return -1;
}

int FormFunctions::FindItemData(const QListWidget *list, const QVariant &value)
{
    if (!list)
        return -1;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole) == value)
            return row;
    return -1;
}

void FormFunctions::SetKeyFilter(QLineEdit *box, int mode, const QString &extra, const QString &refused)
{
    if (!box)
        return;
    // setValidator does not delete the validator it replaces. The old one goes after the swap, and
    // only when the box is its parent.
    const QValidator *old = box->validator();
    box->setValidator(mode == 0 && refused.isEmpty() ? nullptr : new KeyFilterValidator(mode, extra, refused, box));
    if (old && old->parent() == box)
        delete old;
}
