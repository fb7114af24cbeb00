#pragma once

#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;
class QVariant;
class QWidget;

// The general functions component's form object.
class FormFunctions
{
public:
    // Selects the whole text of a line edit, an editable combo box, a spin box or a text edit; other
    // widgets and nullptr are left alone. Called from a box's focus-in handler.
    static void SelectAllOnFocus(QWidget *box);
    // Enables or disables a box and gives it the window background (enabled) or the button face colour
    // (disabled). Nothing without a box.
    static void EnableControl(QWidget *box, bool enabled);
    // The position (from 0) of the first entry whose item data (Qt::UserRole) equals value; -1 when no
    // entry carries it, which selects nothing when handed to setCurrentIndex.
    static int FindItemData(const QComboBox *combo, const QVariant &value);
    static int FindItemData(const QListWidget *list, const QVariant &value);
    // Puts a box under a key filter mode (GeneralFunctions::KeyFilter) for typing and pasting alike, with
    // the extra characters that pass besides and those that never pass; mode 0 with no refused characters
    // removes the filter.
    static void SetKeyFilter(QLineEdit *box, int mode, const QString &extra = {}, const QString &refused = {});
};
