#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class DirectoryUser;

// The user directory: who is logged in, and the users it lists with their preferences and media rights.
//
// The users live in one INI file (by default $QUENSOR_HOME/Users/Directory.ini), a section per user named
// "User:" + the login name, with the keys FullName, UserNumber, Administrator (0 or 1), EditMediaRanges
// ("9001-9999,100-199"; missing: every media id), DefaultStoryCategory (-1 or missing: none),
// CanEditStories and CanEditBulletins (0 or 1; missing: 1); every other key of the section is a named
// preference. Logging in takes the operating-system user unless a login
// name was set; a user whom the file does not list logs in with user number 0 and no preferences.
// Nothing here throws.
class qnDirectory
{
public:
    explicit qnDirectory(const QString &DirectoryFile = DefaultDirectoryFile());
    ~qnDirectory();

    static QString DefaultDirectoryFile();
    // The login name of the operating-system user of this process.
    static QString OperatingSystemUser();

    QString DirectoryFile() const { return m_file; }

    // The login that Login takes; "" (the default) takes the operating-system user.
    void SetLoginName(const QString &LoginName) { m_loginName = LoginName; }
    // Logs the user in: 0 when done (the user becomes CurrentUser), 1 when no user name can be found.
    // The application name, profile key, flags and product name are kept for the callers' sake.
    qint32 Login(const QString &ApplicationName = {}, const QString &ProfileKey = {}, qint32 Flags = 0,
                 const QString &ProductName = {}, qint32 Reserved = 0);
    void Logout();
    // The logged-in user; nothing before Login.
    std::shared_ptr<DirectoryUser> CurrentUser() const { return m_currentUser; }

    // A listed user, read from the file now; nothing when the file does not list the login name.
    std::shared_ptr<DirectoryUser> FindUser(const QString &LoginName) const;
    // Writes the user's section (replacing what the file held for that login); false when it could not.
    bool SaveUser(const DirectoryUser &User) const;
    bool RemoveUser(const QString &LoginName) const;
    QStringList UserNames() const;

private:
    QString m_file;
    QString m_loginName;
    std::shared_ptr<DirectoryUser> m_currentUser;
};
