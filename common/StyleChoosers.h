#pragma once

// The colour and font choosers of the suite's dialogs, asked through the prompter (platform::Prompter).

#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

#include "platform/font/FontStyle.h"

class QWidget;

// Lets the user choose a colour, initial preselected; nullopt when cancelled.
std::optional<QColor> ChooseColour(QWidget *owner, const QColor &initial);

// Lets the user choose a font and its text colour (its name, HTML size, the four switches and the
// 0x00BBGGRR text colour) starting from initial; nullopt when cancelled.
std::optional<FontStyle> ChooseFontStyle(QWidget *owner, const FontStyle &initial);

// The font a style shows in: base with the style's name (unless empty), size and switches.
QFont FontOfStyle(const FontStyle &style, const QFont &base);
// The point size that an HTML font size (1 to 7) is shown in; 12 points for a size outside that scale.
int PointSizeOfHtmlSize(int htmlSize);
// The HTML font size (1 to 7) nearest to a point size.
int HtmlSizeOfPointSize(double pointSize);
