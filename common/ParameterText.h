#pragma once

#include <QString>

// The reader of parameter texts: an optional leading word, then "key=value" pairs separated by one
// space, a value holding a space enclosed in double quotes. Keys match without regard to case and only
// at the start of the text or right after a separator; the first occurrence counts.
//
// A key is never found inside a double-quoted value. Quoted values carry outside text (a feed title, a
// remote file name, a mail subject), and such text must not be able to supply a pair of its own:
// in Title="x Reference=9 y" Reference=3 the reference is 3.
//
// A key beginning with "<", or the separator ">", reads tagged text instead: "<title" with ">" and "<"
// gives the text between that opening tag and the next "<".
//
// decode True turns "{0xHH}" sequences of the value back into their characters; no caller needs it.
QString GetParameterValue(const QString &text, const QString &key, const QString &separator = QStringLiteral("="),
                          bool decode = false, const QString &pairSeparator = QStringLiteral(" "));

// As GetParameterValue, but the key is bound to the start of a word exactly when addSeparator is True
// (whatever the key and separator). A quoted value without its closing quote runs to the end of the text,
// as with GetParameterValue.
QString GetParameterValueEx(const QString &text, const QString &key, const QString &separator = QStringLiteral("="),
                            bool decode = false, const QString &pairSeparator = QStringLiteral(" "),
                            bool addSeparator = true);

// The text with the value of every key=value pair named key (any letter case) left out, read as
// GetParameterValue reads pairs: a key inside a quoted value is text, not a pair, and a quoted value goes
// whole, blanks included. For logging a message that carries a secret.
QString WithoutParameterValue(const QString &text, const QString &key);
