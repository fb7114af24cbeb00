#pragma once

#include <QColor>
#include <QPalette>
#include <QtGlobal>

// Colours as the tables and settings store them: 0x00BBGGRR, or, with the top bit set, the index of a
// system colour in the low byte (0x80000005 is the window background, 0x80000008 the window text).

// The palette role that stands for a system colour index (15 button face -> Button, ...); Window for an
// index without one.
QPalette::ColorRole SystemColourRole(int index);
// The colour a stored value shows: a system colour from the palette (the application's when none is
// given), anything else from its red, green and blue bytes.
QColor ColourFromValue(qint32 value);
QColor ColourFromValue(qint32 value, const QPalette &palette);
// The stored form of an RGB colour.
qint32 ValueFromColour(const QColor &colour);
