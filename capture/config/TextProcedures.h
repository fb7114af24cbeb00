#pragma once

#include <QString>

// Text procedures of the capture program, shared by its configuration texts and its windows.

// The text rules and their modifiers read each stored text through a buffer of this many characters, as
// they always have: a longer stored text is cut to it.
inline constexpr qsizetype kProfileReadLimit = 255;

// Turns the stored form of a configuration text into the characters it stands for. An escape is "{", one
// upper-case hexadecimal digit, any one character and "}"; it becomes the character whose ANSI code is the
// hexadecimal number that its two middle characters start with ("{0D}{0A}" is a line break, "{20}" a blank).
// Any other four characters that begin with "{" (or what is left of the text from that "{" on) are removed.
// Every pass starts at the first "{" again, so a decoded "{" is examined once more. Always ends: each pass
// shortens the text.
QString DecodeHexEscapes(const QString &text);

// Each word between single blanks gets its first character in upper case and the rest in lower case;
// runs of blanks stay as they are and no other white space separates words ("o'neil" gives "O'neil").
QString ProperCase(const QString &text);
