#pragma once

#include <QColor>

#include <optional>

class QWidget;

// The colour dialog behind the image editor's select-colour button. The editor owns one; a caller may
// put its own in place to answer without a dialog.
class ColourChooser
{
public:
    virtual ~ColourChooser() = default;
    // The colour the user confirmed; nothing when the dialog was cancelled or could not be shown. In a
    // scripted session (see PromptService) no dialog is shown and nothing comes back.
    virtual std::optional<QColor> ChooseColour(QWidget *owner);
};
