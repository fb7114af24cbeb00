/*
 * Joins one user's identity, rights, preferences and read marks. The constructor gives
 * m_preferences a pointer back to this user; WritePreference uses it to call preferenceWritten,
 * which updates the directory file and emits the signal. Read marks go through readList, which
 * makes the list on first use. Without a login name the mark calls do nothing and no preference
 * reaches the file.
 */
#include "platform/directory/DirectoryUser.h"

#include "platform/directory/UserReadList.h"
#include "platform/ini/IniFile.h"

DirectoryUser::DirectoryUser(QObject *parent)
    : QObject(parent)
{
    m_preferences.m_owner = this;
}

DirectoryUser::~DirectoryUser() = default;

void DirectoryUser::SetLoginName(const QString &LoginName)
{
    if (LoginName == m_loginName)
        return;
    m_loginName = LoginName;
    // The old list belongs to the previous login's file, so it is dropped and readList makes a new
    // one when next asked. Setting the same name again returns above and keeps the loaded marks.
    m_readList.reset();
}

bool DirectoryUser::CanEditMedia(qint32 MediaID) const
{
    if (m_userNumber < 1 || m_administrator)
        return true;
    return m_mediaRights.CanEditMedia(MediaID);
}

UserReadList *DirectoryUser::readList()
{
    if (m_loginName.isEmpty())
        return nullptr;
    if (!m_readList)
        m_readList = std::make_unique<UserReadList>(m_loginName);
    return m_readList.get();
}

bool DirectoryUser::IsStoryRead(qint32 Reference)
{
    UserReadList *list = readList();
    return list && list->IsStoryRead(Reference);
}

void DirectoryUser::MarkStoryRead(qint32 Reference)
{
    if (UserReadList *list = readList())
        list->MarkStoryRead(Reference);
}

void DirectoryUser::MarkStoryUnread(qint32 Reference)
{
    if (UserReadList *list = readList())
        list->MarkStoryUnread(Reference);
}

void DirectoryUser::preferenceWritten(const QString &name, const QString &value)
{
    if (!m_directoryFile.isEmpty() && !m_loginName.isEmpty()) {
        const QString section = QStringLiteral("User:") + m_loginName;
        // WritePreference passes an empty text for a value equal to its default, so the key is
        // deleted rather than left behind with an outdated value.
        if (value.isEmpty())
            platform::IniFile::deleteKey(m_directoryFile, section, name);
        else
            platform::IniFile::writeText(m_directoryFile, section, name, value);
    }
    // Emitted after the file step, and also when there is no file or login to store under.
    emit PreferencesChanged(StoryListMask, name);
}
