#pragma once

#include <QString>

#include "platform/directory/DirectoryMediaRights.h"
#include "platform/directory/UserPreferences.h"

// One user of the user directory: who (login and full name, user number), whether the user stands above
// the media rights test, which media the user may change and the user's preferences.
class DirectoryUser
{
public:
    QString LoginName() const { return m_loginName; }
    void SetLoginName(const QString &LoginName) { m_loginName = LoginName; }
    QString FullName() const { return m_fullName; }
    void SetFullName(const QString &FullName) { m_fullName = FullName; }
    // The user's number in the directory; 0 for a user the directory does not list.
    qint32 UserNumber() const { return m_userNumber; }
    void SetUserNumber(qint32 UserNumber) { m_userNumber = UserNumber; }
    // An administrator skips the media rights test.
    bool IsAdministrator() const { return m_administrator; }
    void SetIsAdministrator(bool IsAdministrator) { m_administrator = IsAdministrator; }

    DirectoryMediaRights &MediaRights() { return m_mediaRights; }
    const DirectoryMediaRights &MediaRights() const { return m_mediaRights; }
    UserPreferences &Preferences() { return m_preferences; }
    const UserPreferences &Preferences() const { return m_preferences; }

    // The directory's edit check of a media id: a user with a number of 1 or more who is no administrator
    // must hold the id in the media rights; everybody else passes.
    bool CanEditMedia(qint32 MediaID) const;

private:
    QString m_loginName;
    QString m_fullName;
    qint32 m_userNumber = 0;
    bool m_administrator = false;
    DirectoryMediaRights m_mediaRights;
    UserPreferences m_preferences;
};
