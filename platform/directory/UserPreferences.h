#pragma once

#include <QHash>
#include <QString>

// The preferences of one directory user: the default story category of new stories and any further
// named preference ("AudioDefaultCategory", ...) as text.
class UserPreferences
{
public:
    // The story category of the user's new stories; -1 when the user has none.
    qint16 DefaultStoryCategory() const { return m_defaultStoryCategory; }
    void SetDefaultStoryCategory(qint16 DefaultStoryCategory) { m_defaultStoryCategory = DefaultStoryCategory; }

    // A named preference (names match without regard to case); Default when it is not set.
    QString Preference(const QString &Name, const QString &Default = {}) const;
    // An empty value removes the preference.
    void SetPreference(const QString &Name, const QString &Value);
    QStringList PreferenceNames() const;

private:
    qint16 m_defaultStoryCategory = -1;
    QHash<QString, QString> m_values;   // keyed by the lower-case name
    QHash<QString, QString> m_names;    // lower-case name -> name as set
};
