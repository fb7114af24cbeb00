#pragma once

#include <QString>
#include <QtGlobal>

// The parts of a notification e-mail that its callers fill in. The MIME form of the message (its
// parts, transfer encodings, encoded headers and charsets) is made by GMime when the mail is sent or
// saved; these are the plain texts.
struct EmailMessage
{
    QString From;
    QString To;
    QString Sender;
    QString Subject;
    QString TextBody;
    QString HTMLBody;
};

// The capture program's one e-mail sender: it sends its message over SMTP (libcurl) to MailServer and can
// save the message to a file and load it back. Before each non-silent send it checks the note that an
// earlier send to the same server never returned, and asks whether to try that server again. Nothing
// here logs; the user name and password go only to the SMTP session.
class cEmail
{
public:
    cEmail();
    ~cEmail();
    cEmail(const cEmail &) = delete;
    cEmail &operator=(const cEmail &) = delete;

    // Host name or address, optionally followed by ":port" (25 without it).
    QString MailServer;
    // Empty: the mail is sent without logging in, and Password is not used.
    QString UserName;
    QString Password;
    // Seconds allowed for connecting; the whole exchange is bounded by a few times as much.
    qint16 SendTimeout = 15;

    EmailMessage &Message() { return m_message; }
    const EmailMessage &Message() const { return m_message; }

    // True when the server accepted the message; otherwise ReturnFailReason says why.
    bool SendEmail(QString &ReturnFailReason, bool SilentMode);
    // Reads a message file written by SaveToFile (or any Internet message) into a new message. False for a
    // missing or empty file (the current message stays) and for a file that is no message (the message is
    // then empty).
    bool LoadFromFile(const QString &Filename);
    // Writes the whole message in Internet message format, as ISO-8859-9 text, creating the folder when
    // missing and replacing an existing file.
    bool SaveToFile(const QString &Filename) const;

    // The message in Internet message format (CR LF line ends), as it is sent and saved.
    QByteArray MimeText() const;

private:
    EmailMessage m_message;
};
