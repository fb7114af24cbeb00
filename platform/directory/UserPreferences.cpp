#include "platform/directory/UserPreferences.h"

#include <QStringList>

QString UserPreferences::Preference(const QString &Name, const QString &Default) const
{
    return m_values.value(Name.toLower(), Default);
}

void UserPreferences::SetPreference(const QString &Name, const QString &Value)
{
    const QString key = Name.toLower();
    if (key.isEmpty())
        return;
    if (Value.isEmpty()) {
        m_values.remove(key);
        m_names.remove(key);
        return;
    }
    m_values.insert(key, Value);
    m_names.insert(key, Name);
}

QStringList UserPreferences::PreferenceNames() const
{
    QStringList names = m_names.values();
    names.sort(Qt::CaseInsensitive);
    return names;
}
