#include "controls/bulletin/ColourChooser.h"

#include "platform/prompt/PromptService.h"

#include <QColorDialog>

std::optional<QColor> ColourChooser::ChooseColour(QWidget *owner)
{
    if (platform::PromptService::instance().isScripted())
        return std::nullopt;
    // Not preset with the current colour: the dialog opens on its own default.
    const QColor chosen = QColorDialog::getColor(Qt::white, owner);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}
