#pragma once

// The colour and font choosers of the suite's dialogs. Each can be replaced by a function of the
// caller's; in a scripted session without one, nothing is shown and the chooser reports a cancel.

#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

#include "platform/font/FontStyle.h"
#include "platform/prompt/ChooserHooks.h"

class QWidget;

// The colour picker behind ChooseColour: the colour chosen starting from initial, nullopt when cancelled.
using ColourPicker = platform::ChooserHooks::ColourPicker;
// Puts a picker of the caller's in place; an empty function restores the dialog.
void SetColourPicker(ColourPicker picker);
// Lets the user choose a colour, initial preselected; nullopt when cancelled.
std::optional<QColor> ChooseColour(QWidget *owner, const QColor &initial);

// The font picker behind ChooseFontStyle: the style chosen starting from initial (its name, HTML size,
// the four switches and the 0x00BBGGRR text colour), nullopt when cancelled.
using FontPicker = platform::ChooserHooks::FontPicker;
void SetFontPicker(FontPicker picker);
// Lets the user choose a font and its text colour; nullopt when cancelled.
std::optional<FontStyle> ChooseFontStyle(QWidget *owner, const FontStyle &initial);

// The font a style shows in: base with the style's name (unless empty), size and switches.
QFont FontOfStyle(const FontStyle &style, const QFont &base);
// The point size that an HTML font size (1 to 7) is shown in; 12 points for a size outside that scale.
int PointSizeOfHtmlSize(int htmlSize);
// The HTML font size (1 to 7) nearest to a point size.
int HtmlSizeOfPointSize(double pointSize);
