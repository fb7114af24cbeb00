#pragma once

#include <QString>

// The number that a text's leading characters spell, as stored numbers in story files are read: digits
// with an optional sign, one full stop as the decimal point and an optional exponent (E or D), with
// blanks, tabs and line feeds passed over, or "&H" / "&O" followed by hexadecimal or octal digits. A text
// that does not begin with a number gives 0.
double NumericValue(const QString &text);
// NumericValue rounded to the nearest whole number, a half to the even neighbour.
qint64 WholeNumericValue(const QString &text);
