#pragma once

class QWidget;

// The general functions component's form object.
class FormFunctions
{
public:
    // Selects the whole text of a line edit, an editable combo box, a spin box or a text edit; other
    // widgets and nullptr are left alone. Called from a box's focus-in handler.
    static void SelectAllOnFocus(QWidget *box);
};
