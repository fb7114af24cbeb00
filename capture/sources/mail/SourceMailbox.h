#pragma once

#include "capture/sources/mail/cMailMessage.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class cNewsDB;
class cNewsStory;
class iSourceContext;
struct StoryOutcome;
class uPop3;

// The mailbox of a POP3 source: its checks, each mail filed as one story, its audio attachments imported
// into the source's carts and linked, its other attachments attached. A mail leaves the server only once
// it was filed (or set aside as too short).
class SourceMailbox : public QObject
{
    Q_OBJECT
public:
    explicit SourceMailbox(iSourceContext &source, QObject *parent = nullptr);

    // The mail control: its activity (0 while idle) and its events.
    uPop3 &Control() const { return *m_control; }
    bool Busy() const;
    // Starts a check with the source's mail settings when none is under way; it goes on from the event loop.
    void Check();
    // A check the source's story check waits for: False when it runs (storyCheckOver follows, with this
    // generation of the source's steps), True when it ended at once.
    bool CheckForStoryCheck(quint64 generation);
    // Ends the check under way between two mails; True when a story check was waiting for it.
    bool Stop();

signals:
    // What the mail check is doing.
    void statusChanged(const QString &text);
    // The check a story check waited for is over (generation: the one CheckForStoryCheck was given).
    void storyCheckOver(quint64 generation);

private:
    void newEmail(cMailMessage *message, const QString &fileName, bool &handled);
    void stateChanged(qint32 state);
    void loginFailed(const QString &reason);
    void checkFinished();
    void clearCheckStatus();
    // A new mail as a story: True when the mail may leave the server (filed, an item its agency withdrew, or
    // set aside as too short).
    bool fileMail(const cMailMessage &message, const QString &fileName, cNewsDB &database);
    // The outcome of a mail's story saved apart (a large body): its attachments follow.
    void savedApart(const cMailMessage &message, const QString &fileName, const StoryOutcome &outcome,
                    const std::shared_ptr<cNewsStory> &story);
    // True while the story of this mail is being saved apart.
    bool savingApart(const QString &fileName);
    // A mail whose story was filed before: True when it may leave the server, its attachments filed with the
    // story (reference) too, now if they were not.
    bool fileAttachmentsLeft(const cMailMessage &message, const QString &fileName, qint32 reference, cNewsDB &database);
    // Whether the story holds the attachment already; audioLinked: it had audio links before this check.
    bool filedWith(const cNewsStory &story, bool audioLinked, const cMailMessage::Attachment &attachment) const;
    std::shared_ptr<cNewsStory> newMailStory(const cMailMessage &message, cNewsDB &database);
    // The attachments the story does not hold yet; False while its update with the audio is saved apart.
    bool fileMailAttachments(const cMailMessage &message, const QString &fileName,
                             const std::shared_ptr<cNewsStory> &story, cNewsDB &database);
    void log(const QString &text, qint32 level = 5, qint32 indent = 0) const;

    iSourceContext &m_source;
    uPop3 *m_control;
    // The step generation of the story check waiting for the check under way.
    std::optional<quint64> m_storyCheckGeneration;
    // The mails (their unique ids) whose stories, or their updates with their audio, are being saved apart.
    QSet<QString> m_savingApart;
    // The mails left on the server whose large stories were saved apart with their attachments in this
    // run; the check that lets the mail go takes it out.
    QSet<QString> m_attachmentsFiled;
};
