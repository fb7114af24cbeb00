#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "platform/directory/DirectoryMediaRights.h"
#include "platform/directory/UserPreferences.h"
#include "platform/directory/UserRights.h"

class UserReadList;

// One user of the user directory: who (login and full name, user number), whether the user stands above
// the media rights test, which media the user may change, the user's rights on news items, preferences
// and read list. A preference written through Preferences() is stored in the directory file the user
// came from (when there is one) and raises PreferencesChanged with the story list's mask 16 and its
// name. Lives on the user-interface thread.
class DirectoryUser : public QObject
{
    Q_OBJECT
public:
    // The application mask of the story list's preferences.
    static constexpr qint32 StoryListMask = 16;

    explicit DirectoryUser(QObject *parent = nullptr);
    ~DirectoryUser() override;

    QString LoginName() const { return m_loginName; }
    void SetLoginName(const QString &LoginName);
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
    UserRights &Rights() { return m_rights; }
    const UserRights &Rights() const { return m_rights; }
    UserPreferences &Preferences() { return m_preferences; }
    const UserPreferences &Preferences() const { return m_preferences; }

    // The directory's edit check of a media id: a user with a number of 1 or more who is no administrator
    // must hold the id in the media rights; everybody else passes.
    bool CanEditMedia(qint32 MediaID) const;

    // The directory file that stores this user's preference writes; "" keeps them in memory only.
    QString DirectoryFile() const { return m_directoryFile; }
    void SetDirectoryFile(const QString &DirectoryFile) { m_directoryFile = DirectoryFile; }

    // The user's read list, kept in the user's file under $QUENSOR_HOME/Users/ (none without a login).
    bool IsStoryRead(qint32 Reference);
    void MarkStoryRead(qint32 Reference);
    void MarkStoryUnread(qint32 Reference);

    // Announces a change that the preferences object did not make itself (the directory read them again:
    // an empty Name means a general change).
    void NotifyPreferencesChanged(qint32 Mask, const QString &Name) { emit PreferencesChanged(Mask, Name); }

signals:
    void PreferencesChanged(qint32 Mask, const QString &Name);

private:
    friend class UserPreferences;
    void preferenceWritten(const QString &name, const QString &value);
    UserReadList *readList();

    QString m_loginName;
    QString m_fullName;
    qint32 m_userNumber = 0;
    bool m_administrator = false;
    DirectoryMediaRights m_mediaRights;
    UserRights m_rights;
    UserPreferences m_preferences;
    QString m_directoryFile;
    std::unique_ptr<UserReadList> m_readList;
};
