#pragma once

#include "rssfetch/RSSItem.h"

#include <QString>
#include <QtGlobal>

// The RSS item message: the pairs Reference (always "2", the kind of message), Success, CreateDate,
// Title, Author, Body, Description, Hyperlink, URL, Images and Audio, in this order, without a
// command word. Title, Author, Body and Description are cleaned (CleanRSSText): a double quote in
// them travels as "{0x22}". A double quote in the four addresses travels as "%22", so that every
// quote of the message pairs up.

// Curly quotes become straight ones, "&amp;", "&lt;", "&gt;" and "&nbsp;" their characters (in this
// order, so "&amp;lt;" ends as "<"), and every double quote "{0x22}". No other entity is decoded.
QString CleanRSSText(const QString &text);

QString RSSItemMessage(const RSSItem &item);

// Sends the item to the window whose handle is the number of destinationWindow, and waits until that
// window has handled it. False when there was nobody to send it to.
bool SendRSSPost(const RSSItem &item, const QString &destinationWindow);
