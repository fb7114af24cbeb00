/*
 * Holds preferences as text under lower-case keys; the typed getters and setters only fix a name
 * and a default. Reads go through ReadPreference, which turns the text into the default's type.
 * Writes go through WritePreference, which updates the values with SetPreference and then tells
 * the owning user, if there is one. A getter and its setter must use the same default, because a
 * value equal to it leaves no entry and is read back as the getter's default.
 */
#include "platform/directory/UserPreferences.h"

#include "platform/directory/DirectoryUser.h"

#include <QStringList>

namespace {

const QString kSortOrder = QStringLiteral("storieslistsortorder");

QString rangeName(int index, const char *what)
{
    return QStringLiteral("StoriesDateRange%1.%2").arg(index).arg(QLatin1String(what));
}

struct DefaultRange
{
    const char *caption;
    qint32 hours;
};
const DefaultRange kDefaultRanges[] = {{"Last 12 Hours", 12}, {"Last 48 Hours", 48}, {"All Stories", 0}};

bool validRange(int index)
{
    // The bounds match the three entries of kDefaultRanges, which callers index with Index - 1, so
    // the two must change together.
    return index >= 1 && index <= 3;
}

QString textOf(const QVariant &value)
{
    // QVariant would write a bool as "true" or "false", which the toInt in ReadPreference rejects;
    // "1" and "0" read back correctly.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

} // namespace

// m_owner is left out and so starts as nullptr. Copying it would send writes on the copy to the
// original user, which the copy may outlive.
UserPreferences::UserPreferences(const UserPreferences &other)
    : m_defaultStoryCategory(other.m_defaultStoryCategory)
    , m_values(other.m_values)
    , m_names(other.m_names)
{
}

// The target keeps its own m_owner: a user's preferences can be replaced as a whole, without any
// announcement, and later writes still reach that user.
UserPreferences &UserPreferences::operator=(const UserPreferences &other)
{
    m_defaultStoryCategory = other.m_defaultStoryCategory;
    m_values = other.m_values;
    m_names = other.m_names;
    return *this;
}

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
        // Both hashes must hold the same keys, or PreferenceNames would list a name that has no
        // value.
        m_values.remove(key);
        m_names.remove(key);
        return;
    }
    m_values.insert(key, Value);
    // The last spelling wins: setting "Abc" and then "ABC" leaves one entry, listed as "ABC".
    m_names.insert(key, Name);
}

QStringList UserPreferences::PreferenceNames() const
{
    QStringList names = m_names.values();
    // QHash gives its values in no fixed order; sorting keeps the lines that SaveUser writes in a
    // steady order.
    names.sort(Qt::CaseInsensitive);
    return names;
}

QVariant UserPreferences::ReadPreference(const QString &Name, const QVariant &Default) const
{
    const auto found = m_values.constFind(Name.toLower());
    if (found == m_values.cend())
        return Default;
    QVariant value(*found);
    // A stored text that does not read as Default's type gives Default.
    if (Default.isValid() && Default.typeId() != QMetaType::QString) {
        // Bools are read as numbers, since QVariant's own conversion takes nearly every non-empty
        // text as true. Here "0" is false, "2" is true and "yes" gives Default.
        if (Default.typeId() == QMetaType::Bool) {
            bool ok = false;
            const int number = found->toInt(&ok);
            return ok ? QVariant(number != 0) : Default;
        }
        // convert changes value in place; with an int default of 1800, "900" becomes 900 and "abc"
        // gives 1800.
        if (!value.convert(Default.metaType()))
            return Default;
    }
    return value;
}

void UserPreferences::WritePreference(const QString &Name, const QVariant &Value, const QVariant &Default)
{
    const QString text = textOf(Value);
    // Compared as text: sort order 1 against default 1 is "1" on both sides, so the entry is
    // removed, while 0 is stored as "0". An invalid Default matches nothing.
    const bool isDefault = Default.isValid() && text == textOf(Default);
    // The object is updated before the owner is told, so a listener that reads the preference back
    // gets the new value.
    SetPreference(Name, isDefault ? QString() : text);
    if (m_owner)
        m_owner->preferenceWritten(Name, isDefault ? QString() : text);
}

bool UserPreferences::readBool(const QString &name, bool defaultValue) const
{
    return ReadPreference(name, defaultValue).toBool();
}

qint32 UserPreferences::StoriesListSortOrder() const
{
    return ReadPreference(kSortOrder, 1).toInt();
}

void UserPreferences::SetStoriesListSortOrder(qint32 StoriesListSortOrder)
{
    WritePreference(kSortOrder, StoriesListSortOrder, 1);
}

QString UserPreferences::DateRangeCaption(int Index) const
{
    if (!validRange(Index))
        return {};
    // For Index 2 this reads "StoriesDateRange2.Caption" and falls back to the table's second
    // entry, "Last 48 Hours".
    return ReadPreference(rangeName(Index, "Caption"), QString::fromLatin1(kDefaultRanges[Index - 1].caption))
        .toString();
}

qint32 UserPreferences::DateRangeHours(int Index) const
{
    if (!validRange(Index))
        return 0;
    return ReadPreference(rangeName(Index, "Hours"), kDefaultRanges[Index - 1].hours).toInt();
}

void UserPreferences::SetDateRangeHours(int Index, qint32 Hours)
{
    if (validRange(Index))
        WritePreference(rangeName(Index, "Hours"), Hours, kDefaultRanges[Index - 1].hours);
}

qint32 UserPreferences::ReadStatusWindow() const
{
    return ReadPreference(QStringLiteral("StoriesReadStatusWindow"), 1800).toInt();
}

bool UserPreferences::SortCategories() const
{
    return readBool(QStringLiteral("StoriesSortCategories"), true);
}

void UserPreferences::SetSortCategories(bool SortCategories)
{
    WritePreference(QStringLiteral("StoriesSortCategories"), SortCategories, true);
}

bool UserPreferences::DisplayPreview() const
{
    return readBool(QStringLiteral("StoriesDisplayPreview"), false);
}

void UserPreferences::SetDisplayPreview(bool DisplayPreview)
{
    WritePreference(QStringLiteral("StoriesDisplayPreview"), DisplayPreview, false);
}

bool UserPreferences::LargeCategories() const
{
    return readBool(QStringLiteral("StoriesLargeCategories"), false);
}

bool UserPreferences::CategoryColours() const
{
    return readBool(QStringLiteral("StoriesCategoryColours"), true);
}

void UserPreferences::SetCategoryColours(bool CategoryColours)
{
    WritePreference(QStringLiteral("StoriesCategoryColours"), CategoryColours, true);
}
