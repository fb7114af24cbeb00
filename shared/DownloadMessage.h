#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One message of the web downloader: a program's request ("GET" and its pairs) or the downloader's result
// of it ("GOT" and its pairs). The capture program and the downloader both write and read them here, so
// each pair is named once. The pairs travel as key=value text (common/KeyValueText.h): a key is never read
// from inside a quoted value, so a remote file name cannot supply a pair of its own.
struct DownloadMessage
{
    // The pairs, named as they travel.
    enum class Pair
    {
        Type,
        Reference,
        StoryReference,
        SourceFileSize,
        SourceFileName,
        DestinationFileName,
        SourceFileLastWriteTime,
        LinkedSourceFileSize,
        LinkedSourceFileName,
        LinkedDestinationFileName,
        LinkedSourceFileLastWriteTime,
        Username,
        Password,
        PassiveMode,
    };

    QString Type;                           // "HTTP", "FTP", "FTPDELETE" or "FTPDIR", as sent
    QString Reference;                      // the requester's tag, echoed in the result
    qint32 StoryReference = 0;              // echoed; 0 when absent
    qint32 SourceFileSize = 0;              // result: bytes of an FTP download
    QString SourceFileName;                 // a URL for HTTP; "[ftp://]host[:port]/path" for FTP
    QString DestinationFileName;            // the local file written
    QString SourceFileLastWriteTime;        // result: "high$low" of an FTP source
    qint32 LinkedSourceFileSize = 0;        // result
    QString LinkedSourceFileName;           // optional second FTP file on the same server
    QString LinkedDestinationFileName;
    QString LinkedSourceFileLastWriteTime;  // result
    QString Username;
    QString Password;                       // never logged
    bool PassiveMode = false;

    // True when the first word of the text is "GET" in any letter case.
    static bool IsRequest(const QString &text);
    // A request or a result read from its text. An absent pair reads as empty, a number without a leading
    // value or outside the signed 32-bit range as 0, PassiveMode as True for any leading number but 0.
    static DownloadMessage Read(const QString &text);

    // "GET" and the named pairs in the order given: each requester keeps the order its peers have always
    // been sent. PassiveMode goes as "1" or "0". Without withPassword the Password pair is left out, for
    // the log, so the logged form never held the password.
    QString RequestText(const QList<Pair> &pairs, bool withPassword = true) const;
    // "GOT", Type, Reference, StoryReference (left out when 0), SourceFileSize, SourceFileName,
    // DestinationFileName, SourceFileLastWriteTime and, only when linkedFetched, the four linked pairs.
    QString ResultText(bool linkedFetched) const;
};
