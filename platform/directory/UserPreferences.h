#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class DirectoryUser;

// The preferences of one directory user: the default story category of new stories and named
// preferences ("AudioDefaultCategory", "StoryPreviewPaneHeight.Full", ...) held as text. The typed
// preferences of the story list are named preferences too, under the names below. A write through
// WritePreference (and every typed setter) is stored for the user and announced by the user's
// PreferencesChanged; SetPreference only fills the object (the directory uses it when it reads a user).
class UserPreferences
{
public:
    UserPreferences() = default;
    // A copy is a plain set of values: it stores and announces nothing.
    UserPreferences(const UserPreferences &other);
    UserPreferences &operator=(const UserPreferences &other);

    // The story category of the user's new stories; -1 when the user has none.
    qint16 DefaultStoryCategory() const { return m_defaultStoryCategory; }
    void SetDefaultStoryCategory(qint16 DefaultStoryCategory) { m_defaultStoryCategory = DefaultStoryCategory; }

    // A named preference (names match without regard to case); Default when it is not set.
    QString Preference(const QString &Name, const QString &Default = {}) const;
    // An empty value removes the preference.
    void SetPreference(const QString &Name, const QString &Value);
    QStringList PreferenceNames() const;

    // The named read: the stored value, or Default when there is none (as Default's type when it has one).
    QVariant ReadPreference(const QString &Name, const QVariant &Default) const;
    // The named write: stores Value for the user (a value equal to Default removes the entry, as the
    // suite's settings files do) and announces the change under Name.
    void WritePreference(const QString &Name, const QVariant &Value, const QVariant &Default);

    // The story list's order: 0 last modified first, 1 created first (the default).
    qint32 StoriesListSortOrder() const;
    void SetStoriesListSortOrder(qint32 StoriesListSortOrder);
    // The three date ranges of the story list, Index 1 to 3 ("Last 12 Hours" 12, "Last 48 Hours" 48,
    // "All Stories" 0 unless set); "" and 0 for another index.
    QString DateRangeCaption(int Index) const;
    qint32 DateRangeHours(int Index) const;
    void SetDateRangeHours(int Index, qint32 Hours);
    // Seconds during which an unread item shows as unread (1800 unless set).
    qint32 ReadStatusWindow() const;
    // The story list's switches: sorted categories (on), the preview pane (off), large categories (off)
    // and category colours in the list (on).
    bool SortCategories() const;
    void SetSortCategories(bool SortCategories);
    bool DisplayPreview() const;
    void SetDisplayPreview(bool DisplayPreview);
    bool LargeCategories() const;
    bool CategoryColours() const;
    void SetCategoryColours(bool CategoryColours);

private:
    friend class DirectoryUser;
    bool readBool(const QString &name, bool defaultValue) const;

    qint16 m_defaultStoryCategory = -1;
    QHash<QString, QString> m_values;   // keyed by the lower-case name
    QHash<QString, QString> m_names;    // lower-case name -> name as set
    DirectoryUser *m_owner = nullptr;   // the user that stores and announces writes; none for a copy
};
