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

    // The level of detail of the directory's own reports, and the profile it is opened for.
    void SetDebugMode(qint32 level) { m_debugMode = level; }
    qint32 DebugMode() const { return m_debugMode; }
    void SetProfile(const QString &profile) { m_profile = profile; }
    QString Profile() const { return m_profile; }

    // What the program that opens the directory tells it of itself before the open: two switches, its
    // application number, its product name and an option number, the playout system's folder of kind 15,
    // and, once open, the application its action log writes for. Kept for the callers' sake: this
    // directory's working does not depend on them.
    struct Application
    {
        bool FirstSwitch = false;
        bool SecondSwitch = false;
        qint32 Number = 0;
        QString ProductName;
        qint32 Options = 0;
        QString PlayoutFolder;
        QString ActionLogApplication;
        qint32 ActionLogNumber = 0;
    };
    void SetSwitches(bool first, bool second);
    void SetApplicationNumber(qint32 number) { m_application.Number = number; }
    void SetProductName(const QString &productName) { m_application.ProductName = productName; }
    void SetOptions(qint32 options) { m_application.Options = options; }
    void SetPlayoutFolder(const QString &folder) { m_application.PlayoutFolder = folder; }
    void SetActionLogApplication(const QString &applicationName, qint32 number);
    const Application &ApplicationSettings() const { return m_application; }
    // Opens the directory kept in the folder: its file is "Directory.ini" there (the folder is made when
    // missing). Failed is True, and the directory stays as it was, when the folder cannot be made or the
    // file is there but cannot be read. The connection text and the two switches are kept for the
    // callers' sake.
    void OpenDirectory(const QString &UsersFolder, const QString &Connection, bool ReadOnlyUsers, bool Silent,
                       bool &Failed);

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
    QString m_profile;
    qint32 m_debugMode = 0;
    Application m_application;
    std::shared_ptr<DirectoryUser> m_currentUser;
};
