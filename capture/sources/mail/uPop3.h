#pragma once

#include "platform/events/BackgroundJob.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class cMailMessage;
struct Pop3Session;

// A source's POP3 mail control (libcurl). A check logs on, lists the mailbox by unique id,
// downloads each mail not handled before and raises NewEmail for it, deletes from the server each mail
// whose handler set the flag, and logs off. The ids of the mails handled (or that could not be read) are
// kept in HandledListFile, so such a mail is never delivered again, even when its deletion failed; a
// mail its handler left unhandled is delivered again at the next check. Ids no longer on the server are
// dropped from that list. The network exchanges run on a background job, one at a time, and the check goes
// on from the event loop after each: every event is raised on the control's own thread, between
// exchanges, and CheckFinished ends each check that Check started.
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
    // Breaks off a check under way: its exchange in progress ends at once, and mails deleted in it may stay
    // on the server (they are remembered as handled, so never delivered again).
    ~uPop3() override;

    // 0 while idle; the state of the exchange under way otherwise.
    qint32 Activity() const { return m_state; }

    // The mailbox, set before each check: the server's host name or address, optionally followed by
    // ":port" (110 without it), and the log-on.
    void SetMailbox(const QString &server, const QString &userName, const QString &password);
    // Where the delivered ids are kept; empty keeps them only for this object's life.
    void SetHandledListFile(const QString &path) { m_handledListFile = path; }
    QString HandledListFile() const { return m_handledListFile; }
    // Seconds allowed for connecting; a single transfer may take twenty times as long.
    void SetConnectTimeout(qint32 seconds) { m_connectTimeout = seconds; }

    // Starts one mailbox check and returns; does nothing while a check is under way. Activity() is not 0
    // from here until the check has ended.
    void Check();
    // Ends the check under way before its next mail: the exchange in progress runs to its end (within
    // the time-outs) on the worker, no further mail is delivered, and the sign-off commits the deletions;
    // a mail not handled yet is fetched again by the next check.
    void Abort();
    // Called by a NewEmail handler that set the mail aside: it counts as handled, but stays on the server
    // for a person to look at.
    void KeepOnServer() { m_keepCurrent = true; }
    // Called by a NewEmail handler that left the mail unhandled while it finishes something of it apart:
    // the check goes on to its next mail only once Resume is called, or after an Abort.
    void HoldCheck() { m_holdAsked = true; }
    void Resume();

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
    // A check that Check started has ended; the control is idle again.
    void CheckFinished();

private:
    friend struct Pop3Session;
    // Runs one exchange of the session on the job; next goes on with its result from the event loop.
    void runExchange(const char *command, const QByteArray &messageNumber, qint64 byteLimit, void (uPop3::*next)(int));
    void listed(int code);
    void nextMail();
    void fetched(int code);
    void deletedOne(int code);
    void afterMail(bool deleted);
    void endCheck();
    void closed(int code);
    bool stopping() const;
    void setState(qint32 state);
    QSet<QString> loadHandled() const;
    void saveHandled(const QSet<QString> &handled) const;
    QString mailboxKey() const;

    QString m_server;
    QString m_userName;
    QString m_password;
    QString m_handledListFile;
    qint32 m_connectTimeout = 15;
    qint32 m_state = psIdle;
    bool m_keepCurrent = false;
    bool m_holdAsked = false;
    bool m_held = false;   // the check waits for Resume before its next mail
    QSet<QString> m_handledInMemory;
    // The check under way: its session and where it stands.
    std::shared_ptr<Pop3Session> m_session;
    QSet<QString> m_handled;
    QList<std::pair<int, QString>> m_fresh;
    qsizetype m_next = 0;
    int m_fetchCode = 0;
    qint64 m_fetchBytes = 0;
    bool m_ending = false;   // Abort was called: no further exchange starts
    // Last, so that it goes first: the exchange under way.
    platform::BackgroundJob m_job;
};
