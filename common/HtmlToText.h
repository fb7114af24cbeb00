#pragma once

#include <QString>

// The plain text of an HTML fragment, as the body text of a document whose body is the fragment:
// markup goes, white space collapses as in HTML, paragraphs and line breaks become CR LF, and tabs and
// other control characters stay as they were (the corrupted-story check looks for them).
QString HtmlToPlainText(const QString &html);

// True when a story body is to be read as HTML: it holds "<html>", "<body ", "<font ", "<p>" or "<p "
// in any letter case.
bool LooksLikeHtmlBody(const QString &body);
