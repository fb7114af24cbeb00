#pragma once

#include "common/CommonHelpers.h"
#include "downloader/DownloadItem.h"

#include <QString>
#include <QtGlobal>

// The two messages of the web downloader and the texts it shows and logs of a request.
//
// A request is the parameter text "GET" followed by the pairs Type, Reference, StoryReference,
// SourceFileName, DestinationFileName, LinkedSourceFileName, LinkedDestinationFileName, Username,
// Password and PassiveMode, each optional. A result is "GOT " followed by Type, Reference,
// StoryReference (left out when 0), SourceFileSize, SourceFileName, DestinationFileName,
// SourceFileLastWriteTime and, only for a linked file fetched, LinkedSourceFileSize,
// LinkedSourceFileName, LinkedDestinationFileName and LinkedSourceFileLastWriteTime.

// True when the first word of the text is "GET" in any letter case.
bool IsDownloadRequest(const QString &text);

// The request read from the message text; requester is the sender's window (the message's wParam).
DownloadItem ReadDownloadRequest(const QString &text, qint32 requester);

// The result message of a request performed; the linked pairs only when linkedFetched.
QString BuildDownloadResult(const DownloadItem &item, bool linkedFetched);

// A last write time (100 ns steps since 1601) as the result carries it: the high and the low signed
// 32-bit halves joined by "$".
QString LastWriteTimeText(qint64 fileTime);

// The line of the pending list: the source (an http address shortened to its host and file name),
// the linked file ("story.txt + .wav" when only the extension differs) and "Del:" before a deletion.
QString PendingLine(const DownloadItem &item);

// The current download as its label shows it: " " and the source, with the linked file as above.
QString CurrentDownloadCaption(const DownloadItem &item);

// The request text for the log: the value of every Password pair left out (as the request reader reads
// pairs), addresses as AddressForLog
// (common/CommonHelpers.h).
QString RequestTextForLog(const QString &text);
