#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

// One fetched mail as the mail handlers read it: its header texts decoded, its HTML and plain bodies
// in Unicode and its attachments decoded in memory. The Internet message is read with GMime.
class cMailMessage
{
public:
    struct Attachment
    {
        // The name the sender gave, as it stands (it may hold a path); empty when the part had none.
        QString FileName;
        QByteArray Data;
        // Writes the decoded attachment to path; False when it could not be written whole.
        bool SaveToFile(const QString &path) const;
        // The name to file the attachment under: the last part of the sender's name (it may carry a
        // path of the sender's machine), made a bare file name.
        QString BareName() const;
    };

    // The message of an Internet message text; nothing when the text is no mail (no header at all, or
    // no message GMime can make of it). Blank lines ahead of the headers are passed over. receivedTime stands in for the Received header's date when
    // the mail has none.
    static std::unique_ptr<cMailMessage> FromMime(const QByteArray &mime, const QDateTime &receivedTime);

    QString Subject;
    QString From;
    // UTC; invalid when the mail carries no readable date.
    QDateTime SentOn;
    QDateTime ReceivedTime;
    // The time zone of the two times above: 0 means UTC (always so here).
    qint32 TimeZoneId = 0;
    QString HTMLBody;
    QString TextBody;
    QList<Attachment> Attachments;
};
