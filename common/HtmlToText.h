#pragma once

#include <QString>

#include <QLatin1String>
#include <QStringView>

#include <initializer_list>
#include <optional>

// The plain text of an HTML fragment, as the body text of a document whose body is the fragment:
// markup goes, white space collapses as in HTML, paragraphs and line breaks become CR LF, and tabs and
// other control characters stay as they were (the corrupted-story check looks for them).
// It takes time in proportion to the text's length, whatever its nesting, and reads no document tree.
QString HtmlToPlainText(const QString &html);

// True when html opens more than levels elements one inside another (levels below 256), as its reader
// finds them (an element left open counts until the reader closes it).
bool HtmlNestsDeeperThan(const QString &html, int levels);

// False when the plain text of html cannot hold a character below 32 other than CR and LF: html holds
// none, and no character reference (which may name one). A scan; true tells only that the text may.
bool PlainTextMayHoldControls(const QString &html);

// True when text holds one of the markers, each of which starts with "<", in any letter case. One pass
// over the text, whatever the number of markers.
bool HoldsMarkup(QStringView text, std::initializer_list<QLatin1String> markers);

// True when a story body is to be read as HTML: it holds "<html>", "<body ", "<font ", "<p>" or "<p "
// in any letter case.
bool LooksLikeHtmlBody(const QString &body);
