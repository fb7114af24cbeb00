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

// The form in which a raw escape text is written to a profile file, which trims blanks from a value's
// ends: the spaces and tabs at its start and end written as "{20}" and "{09}", which DecodeHexEscapes
// turns back, so that a marker such as "By " reads back as it was set.
QString EscapeEdgeBlanks(const QString &raw);
