/*
 * Turns the user sections of an INI file into DirectoryUser objects and back, and holds the
 * logged-in one. FindUser builds a new object from the file at each call; Login keeps such an
 * object in m_currentUser and shares it with callers, and SaveUser writes a user back as a whole
 * section. All of them work on m_file, so OpenDirectory must come first when the constructor's
 * file is not the one wanted. Users handed out earlier keep the file name they were given.
 */
#include "platform/directory/qnDirectory.h"
#include "platform/paths/QuensorHome.h"

#include "platform/directory/DirectoryUser.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>


#include <pwd.h>
#include <unistd.h>

using platform::IniFile;

namespace {

const QString kUserPrefix = QStringLiteral("User:");
// These keys have their own fields in DirectoryUser. The list must agree with what FindUser reads
// and SaveUser writes: a key missing here would also be loaded as a preference and then be written
// twice.
const QStringList kFixedKeys = {QStringLiteral("FullName"), QStringLiteral("UserNumber"),
                                QStringLiteral("Administrator"), QStringLiteral("EditMediaRanges"),
                                QStringLiteral("DefaultStoryCategory"), QStringLiteral("CanEditStories"),
                                QStringLiteral("CanEditBulletins")};

bool isFixedKey(const QString &key)
{
    return kFixedKeys.contains(key, Qt::CaseInsensitive);
}

} // namespace

qnDirectory::qnDirectory(const QString &DirectoryFile)
    : m_file(DirectoryFile)
{
}

qnDirectory::~qnDirectory() = default;

QString qnDirectory::DefaultDirectoryFile()
{
    return platform::quensorHome() + "/Users/Directory.ini";
}

void qnDirectory::OpenDirectory(const QString &UsersFolder, const QString &Connection, bool ReadOnlyUsers,
                                bool Silent, bool &Failed)
{
    Q_UNUSED(Connection);
    Q_UNUSED(ReadOnlyUsers);
    Q_UNUSED(Silent);
    // Set first so that each early return reports failure; m_file changes only after all the
    // checks have passed.
    Failed = true;
    if (UsersFolder.trimmed().isEmpty() || !QDir().mkpath(UsersFolder))
        return;
    const QFileInfo file(UsersFolder + QStringLiteral("/Directory.ini"));
    // A file that does not exist yet is accepted and simply lists no users. Something else under
    // that name, such as a folder, is refused.
    if (file.exists() && (!file.isFile() || !file.isReadable()))
        return;
    m_file = file.filePath();
    Failed = false;
}

QString qnDirectory::OperatingSystemUser()
{
    // The effective user id decides, not the real one. getpwuid returns storage that a later call
    // may overwrite, so the name is copied into a QString at once. Without an entry the USER
    // variable is used, which may be empty.
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

qint32 qnDirectory::Login(const QString &ApplicationName, const QString &ProfileKey, qint32 Flags,
                          const QString &ProductName, qint32 Reserved)
{
    Q_UNUSED(ApplicationName);
    Q_UNUSED(ProfileKey);
    Q_UNUSED(Flags);
    Q_UNUSED(ProductName);
    Q_UNUSED(Reserved);
    const QString login = m_loginName.isEmpty() ? OperatingSystemUser() : m_loginName;
    // Returns before m_currentUser is touched, so a failed login leaves an earlier user logged in.
    if (login.isEmpty())
        return 1;
    m_currentUser = FindUser(login);
    if (!m_currentUser) {
        // An unlisted user still gets the login name and the file, because preferenceWritten needs
        // both to store a preference. Nothing is written to the file here.
        m_currentUser = std::make_shared<DirectoryUser>();
        m_currentUser->SetLoginName(login);
        m_currentUser->SetDirectoryFile(m_file);
    }
    return 0;
}

void qnDirectory::Logout()
{
    // Only this reference is released; a caller still holding the pointer from CurrentUser keeps
    // the user alive.
    m_currentUser.reset();
}

std::shared_ptr<DirectoryUser> qnDirectory::FindUser(const QString &LoginName) const
{
    const QString section = kUserPrefix + LoginName;
    if (LoginName.isEmpty() || !IniFile::sectionExists(m_file, section))
        return nullptr;
    auto user = std::make_shared<DirectoryUser>();
    user->SetLoginName(LoginName);
    user->SetFullName(IniFile::readText(m_file, section, QStringLiteral("FullName")));
    user->SetUserNumber(IniFile::readInt(m_file, section, QStringLiteral("UserNumber"), 0));
    user->SetIsAdministrator(IniFile::readInt(m_file, section, QStringLiteral("Administrator"), 0) != 0);
    // The fallback of 1 matches the initial values in UserRights, so a section without these two
    // keys grants both rights.
    user->Rights().SetCanEditStories(IniFile::readInt(m_file, section, QStringLiteral("CanEditStories"), 1) != 0);
    user->Rights().SetCanEditBulletins(IniFile::readInt(m_file, section, QStringLiteral("CanEditBulletins"), 1) != 0);
    user->MediaRights().SetRangesText(IniFile::readText(m_file, section, QStringLiteral("EditMediaRanges")));
    user->Preferences().SetDefaultStoryCategory(
        qint16(IniFile::readInt(m_file, section, QStringLiteral("DefaultStoryCategory"), -1)));
    for (const QString &key : IniFile::keyNames(m_file, section)) {
        // SetPreference rather than WritePreference, so that loading a user neither writes the
        // keys back to the file nor emits a signal for each.
        if (!isFixedKey(key))
            user->Preferences().SetPreference(key, IniFile::readText(m_file, section, key));
    }
    user->SetDirectoryFile(m_file);
    return user;
}

bool qnDirectory::SaveUser(const DirectoryUser &User) const
{
    // An empty login would produce a section named just "User:", which FindUser refuses to look
    // up.
    if (User.LoginName().isEmpty())
        return false;
    QStringList lines;
    lines << "FullName=" + User.FullName() << "UserNumber=" + QString::number(User.UserNumber())
          << "Administrator=" + QString::number(User.IsAdministrator() ? 1 : 0)
          << "CanEditStories=" + QString::number(User.Rights().CanEditStories() ? 1 : 0)
          << "CanEditBulletins=" + QString::number(User.Rights().CanEditBulletins() ? 1 : 0);
    if (User.MediaRights().HasRanges())
        lines << "EditMediaRanges=" + User.MediaRights().RangesText();
    lines << "DefaultStoryCategory=" + QString::number(User.Preferences().DefaultStoryCategory());
    for (const QString &name : User.Preferences().PreferenceNames()) {
        // Keeps a preference set under a name such as "fullname" from adding a second line for a
        // key already written above.
        if (!isFixedKey(name))
            lines << name + "=" + User.Preferences().Preference(name);
    }
    // The section is replaced as a whole, so preferences removed from the object also disappear
    // from the file.
    return IniFile::writeSection(m_file, kUserPrefix + User.LoginName(), lines);
}

bool qnDirectory::RemoveUser(const QString &LoginName) const
{
    return IniFile::deleteSection(m_file, kUserPrefix + LoginName);
}

QStringList qnDirectory::UserNames() const
{
    QStringList names;
    for (const QString &section : IniFile::sectionNames(m_file)) {
        // Sections of other kinds are passed over. The prefix matches in either case and is cut
        // off by length, so "user:anna" gives "anna".
        if (section.startsWith(kUserPrefix, Qt::CaseInsensitive))
            names.append(section.mid(kUserPrefix.size()));
    }
    return names;
}

void qnDirectory::SetSwitches(bool first, bool second)
{
    m_application.FirstSwitch = first;
    m_application.SecondSwitch = second;
}

void qnDirectory::SetActionLogApplication(const QString &applicationName, qint32 number)
{
    m_application.ActionLogApplication = applicationName;
    m_application.ActionLogNumber = number;
}
