#pragma once

#include <QByteArray>

// The UTF-8 bytes of an HTML fragment as the HTML reader is to be given them when only its text is wanted:
// what costs the reader more than its length and gives no text goes, and the reader's elements and text
// stay as they were. Start tags lose their attributes (the reader compares each attribute's name with all
// the earlier ones of its tag); processing instructions and end tags that close nothing go; and past a few
// hundred distinct element names the reader does not know, further ones share a few hundred names (the
// reader's table of names slows down as it fills). Comments, scripts and styles pass unchanged.
// One pass, in time proportional to the length.
QByteArray HtmlTextInput(const QByteArray &html);
