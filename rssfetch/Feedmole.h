#pragma once

#include "common/DebugLog.h"

#include <QString>
#include <QtGlobal>

// The RSS fetcher: started with a feed address, the time of the last retrieval and the window that
// is to receive the items, it reads the feed, sends that window one message per newer item and ends.
//
// Command line: "/HWND=" the receiving window's handle, "/URL=" the feed address (a value with blanks
// in double quotes), "/SINCE=" the last retrieval as FeedDateText writes it (any other text sets no
// lower limit), "/DELAYMS=" (above 0: a quarter of a second's pause after each item),
// "/MAXIMAGEWIDTH=" and "/MAXIMAGEHEIGHT=" (thumbnail limits, 0 for none) and "/DEBUG". A feed address
// that carries a login comes through the environment variable kFeedAddressVariable instead, which
// wins over "/URL".

// The values of one run, as read from the command line and the environment.
struct FeedmoleRun
{
    QString DestinationWindow;
    QString URL;
    QString Since;
    QString DelayMs;
    qint16 MaxImageWidth = 0;
    qint16 MaxImageHeight = 0;
};

FeedmoleRun ReadFeedmoleCommandLine(const QString &commandLine);

// The whole run: reads the command line (CommandLine()), fetches the feed into a temporary file,
// sends the items and removes the file. Returns the program's exit code (always 0: a failure is
// logged, nobody else is told).
int FeedmoleMain();

// One log line with this process's id in front (padded to 10 characters), as several fetchers share
// one daily log; the user information of every address in the text is left out.
void WriteProcessLog(const QString &text, int level = dbmNormal, int indent = qnNone);

// The most bytes a feed may have: the machine value kFeedmoleSettingsKey MaxDownloadMB (megabytes,
// default 32, far above any real feed). A larger one is given up, and the log says so.
inline const char *const kFeedmoleSettingsKey = "SOFTWARE\\Quensor\\Utils\\Feedmole";
qint64 FeedDownloadLimit();

// A feed address without its user information, also when it has no scheme ("user:pw@host/feed").
QString FeedAddressForLog(const QString &address);
