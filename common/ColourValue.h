#pragma once

#include <QColor>
#include <QPalette>
#include <QtGlobal>

class QWidget;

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

// Readable text (WCAG 2): the contrast ratio of two colours from their relative luminance, 1 to 21, and
// the least ratio that body text must reach (level AA).
constexpr double kReadableContrast = 4.5;
double ContrastRatio(const QColor &a, const QColor &b);
// The preferred colour where it reads on back; otherwise (and without one) black or white, whichever
// stands further from back: every colour reaches 4.58:1 with one of them.
QColor TextColourOn(const QColor &back, const QColor &preferred = QColor());
// The text colour as near as it can stay to itself while it reads on back: kept when it does, else mixed
// towards black or white, whichever back stands further from, until it reaches kReadableContrast.
QColor ReadableColourOn(const QColor &text, const QColor &back);
// A list's selected rows read: their text colour on the selection colour (the style's white on its mid
// blue gives 3.7:1) becomes TextColourOn the selection, in the active and the inactive window alike.
void MakeSelectionReadable(QWidget *view);
