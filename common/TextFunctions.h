#pragma once

#include <QString>
#include <QtGlobal>

// The general functions component's text object.
class TextFunctions
{
public:
    // The text that a story text column stores. The text comes back unchanged: the column types of
    // both engines hold any text, and the story reader applies no inverse, so any change here would be
    // a loss. The two options are True at every call and change nothing.
    static QString ConvertText(const QString &text, bool forStorage = true, bool keepLineEnds = true);

    // Removes spaces, and only spaces, from both ends (tabs and line ends stay).
    static QString TrimSpaces(const QString &text);

    // Each word between single blanks gets its first character in upper case and the rest in lower
    // case; runs of blanks stay as they are and no other white space separates words ("o'neil" gives
    // "O'neil").
    static QString ProperCase(const QString &text);

    // The number that a text's leading characters spell, the one way every number typed, stored or sent
    // as text is read: digits with an optional sign, one full stop as the decimal point and an optional
    // exponent (E or D), with blanks, tabs and line ends passed over anywhere, or "&H" / "&O" followed by
    // hexadecimal or octal digits. Reading stops at the first character that does not fit ("12.5.3" gives
    // 12.5, "1e3" 1000, " 4 2px" 42, "&HFF" 255); a text that does not begin with a number gives 0.
    static double LeadingNumber(const QString &text);
    // LeadingNumber rounded to the nearest whole number, a half to the even neighbour; 0 beyond the
    // 64-bit range.
    static qint64 WholeLeadingNumber(const QString &text);
    // The nearest whole number, a half going to the even neighbour (12.5 gives 12, 13.5 gives 14).
    static qint64 RoundHalfEven(double value);
};
