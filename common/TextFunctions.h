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

    // The number that the text begins with, after leading blanks: an optional sign, digits and one
    // decimal point ("12.5 s" gives 12.5, "1e3" gives 1); 0 for a text that begins with none.
    static double LeadingNumber(const QString &text);
    // The nearest whole number, a half going to the even neighbour (12.5 gives 12, 13.5 gives 14).
    static qint64 RoundHalfEven(double value);
};
