#pragma once

#include <QString>
#include <QStringList>

class cNewsDBSettings;
class cNewsStory;
class cSettings;

// The capture program's two notification e-mails: the list of corrupted stories, mailed once it reaches
// the profile's threshold, and the failure report of the outside Twitter program, mailed at most once in
// a set number of hours. The program object makes one for each notice, with the capture settings and the open
// database's settings (the SMTP server and login). State between runs lives in the registry.
class cCaptureNotifications
{
public:
    cCaptureNotifications(const cSettings &settings, const cNewsDBSettings &databaseSettings);

    // Records the story's line in the corrupted-story list; at the threshold the whole list is mailed.
    // The list is emptied once the mail was sent, or when the notice is switched off; a send that fails
    // keeps the lines for the next attempt (the list is bounded to its newest kMaxKeptLines).
    void CorruptedStoryReceived(const QString &sourceName, const cNewsStory &story);
    void SendChirpmoleFailureEmail(const QString &EmailBody);

    // The registry key of the profile's notification state.
    static QString NotificationsKey(const QString &profileName);
    static constexpr int kMaxKeptLines = 1000;

private:
    struct Notice
    {
        QString creationLine;
        QString to;
        QString from;
        QString sender;
        QString subject;
        QString htmlBody;
        QString successLine;
        QString failureLine;
        // The send's failure reason follows the failure line.
        bool failureWithReason = true;
    };
    // Fills and sends one notice; True when it was sent.
    bool send(const Notice &notice) const;

    const cSettings &m_settings;
    const cNewsDBSettings &m_databaseSettings;
};
