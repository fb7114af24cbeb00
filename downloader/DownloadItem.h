#pragma once

#include <QString>
#include <QtGlobal>

// One download request of another program, as the web downloader keeps it in its list; the runner
// fills the output fields (sizes and last write times) in its own copy.
struct DownloadItem
{
    QString Reference;                      // the requester's tag, echoed in the result
    qint32 RequesterWindow = 0;             // the message window that gets the result
    qint32 StoryReference = 0;              // echoed; 0 when absent
    qint32 SourceFileSize = 0;              // output: bytes of an FTP download
    QString SourceFileName;                 // a URL for HTTP; "[ftp://]host[:port]/path" for FTP
    QString SourceFileLastWriteTime;        // output: "high$low" of an FTP source
    QString DestinationFileName;            // the local file written
    qint32 LinkedSourceFileSize = 0;        // output
    QString LinkedSourceFileName;           // optional second FTP file on the same server
    QString LinkedSourceFileLastWriteTime;  // output
    QString LinkedDestinationFileName;
    QString Type;                           // "HTTP", "FTP", "FTPDELETE" or "FTPDIR", as sent
    bool PassiveMode = false;
    QString Username;
    QString Password;                       // never logged
};
