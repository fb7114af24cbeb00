#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class cMailMessage;

// The source window's POP3 mail control (libcurl). A check logs on, lists the mailbox by unique id,
// downloads each mail not handled before and raises NewEmail for it, deletes from the server each mail
// whose handler set the flag, and logs off. The ids of the mails handled (or that could not be read) are
// kept in HandledListFile, so such a mail is never delivered again, even when its deletion failed; a
// mail its handler left unhandled is delivered again at the next check. Ids no longer on the server are
// dropped from that list. Events arrive before the raising call
// returns, on the caller's thread.
class uPop3 : public QObject
{
    Q_OBJECT
public:
    enum State : qint32 {
        psIdle = 0,
        psConnecting = 11,
        psConnected = 12,
        psSendingUser = 21,
        psSendingPassword = 22,
        psLoggedOn = 29,
        psChecking = 31,
        psDownloading = 41,
        psDisconnecting = 251
    };

    explicit uPop3(QObject *parent = nullptr);

    // 0 while idle; the state of the exchange under way otherwise.
    qint32 Activity() const { return m_state; }

    // Host name or address, optionally followed by ":port" (110 without it).
    QString Server;
    QString UserName;
    QString Password;
    // Where the delivered ids are kept; empty keeps them only for this object's life.
    QString HandledListFile;
    // Seconds allowed for connecting; a single transfer may take twenty times as long.
    qint32 ConnectTimeout = 15;
    // Bounds of one check: mails delivered, and the size of one mail (a larger one is delivered as
    // no message).
    qint32 MaxMailsPerCheck = 200;
    qint64 MaxMailBytes = 64 * 1024 * 1024;

    // One mailbox check; does nothing while a check is under way.
    void Check();
    // Called by a NewEmail handler that set the mail aside: it counts as handled, but stays on the server
    // for a person to look at.
    void KeepOnServer() { m_keepCurrent = true; }

signals:
    // One mail: message is null when the mail could not be read; fileName names the mail on the server
    // (its unique id). The handler sets handled to True once it has dealt with the mail.
    void NewEmail(cMailMessage *message, const QString &fileName, bool &handled);
    void StateChanged(qint32 state);
    // The log-on was refused, or the server could not be reached; the reason as a text.
    void LoginFailed(const QString &reason);
    // After each mail: its position in this check, the number to fetch, its unique id, the bytes
    // received and whether the server deleted it.
    void Progress(qint32 mailNumber, qint32 mailCount, const QString &uniqueId, qint64 bytesReceived, bool deleted);

private:
    friend struct Pop3Session;
    void setState(qint32 state);
    QSet<QString> loadHandled() const;
    void saveHandled(const QSet<QString> &handled) const;
    QString mailboxKey() const;

    qint32 m_state = psIdle;
    bool m_keepCurrent = false;
    QSet<QString> m_handledInMemory;
};
