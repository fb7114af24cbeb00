#pragma once

#include <QColor>
#include <functional>
#include <optional>

#include "platform/font/FontStyle.h"

class QWidget;

namespace platform {

// Where a test puts its own colour and font choosers in place of the dialogs. Kept here, in the one
// shared platform library, so that every library of a process (each with its own copy of the common
// helpers that show the dialogs) sees the same choosers. Empty functions mean the dialogs.
class ChooserHooks
{
public:
    using ColourPicker = std::function<std::optional<QColor>(QWidget *owner, const QColor &initial)>;
    using FontPicker = std::function<std::optional<FontStyle>(QWidget *owner, const FontStyle &initial)>;

    static ChooserHooks &instance();

    ColourPicker colourPicker;
    FontPicker fontPicker;

private:
    ChooserHooks() = default;
};

} // namespace platform
