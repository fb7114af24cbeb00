/*
 * Turns one set of user choices into condition texts and the values bound to their "?" marks. The
 * build works in a fixed order: sort, search, date, category, archive. Each step adds its
 * conditions and their values in the same sequence, which keeps the nth mark paired with the nth
 * value; a step inserted between the two would bind values to the wrong columns. One flag runs
 * through the whole build: it starts by hiding archived items, and later steps may clear it.
 */
#include "controls/storylist/StoryListQuery.h"

#include "common/TextFunctions.h"
#include "newsmodel/NewsEnums.h"
#include "platform/sql/DbDialect.h"

#include <limits>

namespace {

const QString kPlaceholder = QStringLiteral("<All Items>");

// The search conditions of one item type and field mask, in the order they are joined with " OR ".
QStringList searchColumns(qint32 itemType, qint32 mask)
{
    QStringList columns;
    if (itemType == nitStory) {
        if (mask & 1)
            columns << QStringLiteral(" [title]");
        if (mask & 2)
            columns << QStringLiteral(" [Body]");
        if (mask & 16)
            columns << QStringLiteral(" [Author]");
        if (mask & 4)
            columns << QStringLiteral(" [WebTitle]") << QStringLiteral(" [WebSubTitle]");
        if (mask & 8)
            columns << QStringLiteral(" [webbody]") << QStringLiteral(" [webbodyshort]");
        // This needs the whole mask, not a bit: 31 gives the seven columns above, while 65535
        // gives those and these two.
        if (mask == 65535)
            columns << QStringLiteral(" [Notes]") << QStringLiteral(" [OutCue]");
    } else if (itemType == nitAudio) {
        if (mask & 1)
            columns << QStringLiteral(" [ItemTitle]");
        if (mask == 65535)
            columns << QStringLiteral(" [OutCue]");
    } else if (itemType == nitBulletin) {
        if (mask & 1)
            columns << QStringLiteral(" [title]");
    }
    return columns;
}

QString containsPattern(const QString &text)
{
    // The escaping comes before the percent signs are added, so these two stay wildcards: budget
    // becomes %budget%.
    return QLatin1Char('%') + platform::DbDialect::escapeLike(text) + QLatin1Char('%');
}

// Single conditions join with " AND", bracketed groups with " AND " (the texts the list has always made).
void appendCondition(QString &where, const QString &condition, bool group)
{
    // A single condition brings its own leading space, so its joining word has none after it. The
    // first condition gets no joining word.
    if (!where.isEmpty())
        where += group ? QStringLiteral(" AND ") : QStringLiteral(" AND");
    where += condition;
}

// A story search's narrowing by its index, joined after the search's own condition; its values follow
// the search's.
void appendNarrowing(StoryListQuery &query, const StoryListQuery::Choice &choice, const QStringList &columns,
                     const QString &text)
{
    // Calling an empty std::function would throw, so a choice without an index stops here.
    if (!choice.narrowSearch)
        return;
    if (const auto narrowing = choice.narrowSearch(columns, text)) {
        appendCondition(query.where, QLatin1Char(' ') + narrowing->condition, false);
        query.whereValues << narrowing->values;
    }
}

} // namespace

bool StoryListQuery::isSearchText(const QString &boxText)
{
    const QString trimmed = boxText.trimmed();
    return !trimmed.isEmpty() && trimmed.compare(kPlaceholder, Qt::CaseInsensitive) != 0;
}

qint32 StoryListQuery::leadingNumber(const QString &text)
{
    // Held to the range before the cast, so 3000000000 becomes 2147483647 instead of wrapping to a
    // negative number.
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), TextFunctions::WholeLeadingNumber(text),
                         qint64(std::numeric_limits<qint32>::max())));
}

StoryListQuery StoryListQuery::build(const Choice &choice)
{
    StoryListQuery query;
    bool excludeArchive = true;

    // Sort order.
    if (choice.sortByTitle) {
        query.order = QStringLiteral("[Title] ASC");
        query.sortMode = 0;
    } else if (!choice.userSortOrder) {
        query.order = QStringLiteral("[Created] DESC");
        query.sortMode = 1;
    } else {
        // Values other than 0 and 1 are carried into sortMode but leave the order text empty.
        query.sortMode = *choice.userSortOrder;
        if (query.sortMode == 0)
            query.order = QStringLiteral(" [LastModified] DESC");
        else if (query.sortMode == 1)
            query.order = QStringLiteral(" [Created] DESC");
    }

    // Search.
    if (isSearchText(choice.searchBoxText) && choice.fieldMask != 0) {
        const QString text = choice.searchBoxText;   // as typed, spaces and all
        const QString upper = text.toUpper();
        const bool media = upper.startsWith(QLatin1String("MEDIA:"));
        const bool author = upper.startsWith(QLatin1String("AUTHOR:"));
        // A prefix that the item type has no branch for stays part of an ordinary search:
        // "author:Lee" on audio items looks for that whole text.
        bool searchGroup = true;
        if (choice.itemType == nitStory && media) {
            // The media numbers are a computed column: only the outer condition can name it.
            query.outerWhere = QStringLiteral(" ((',' + [HDReferences] + ',') LIKE ?)");
            // The commas on both sides make whole entries match: with "media:12" the pattern is
            // %,12,% and finds ",12,345," but not ",123,345,".
            query.outerValues << QStringLiteral("%,") + platform::DbDialect::escapeLike(text.mid(6))
                                     + QStringLiteral(",%");
            excludeArchive = false;
            searchGroup = false;
        } else if (choice.itemType == nitStory && author) {
            appendCondition(query.where, QStringLiteral(" [Author] LIKE ?"), false);
            // Cut from the text as typed, not from its upper-case copy, which serves only to
            // recognise the prefix.
            query.whereValues << containsPattern(text.mid(7));
            appendNarrowing(query, choice, {QStringLiteral("Author")}, text.mid(7));
            excludeArchive = false;
            searchGroup = false;
        } else if (choice.itemType == nitAudio && media) {
            appendCondition(query.where, QStringLiteral(" [MediaID]=?"), false);
            query.whereValues << leadingNumber(text.mid(6));
            excludeArchive = false;
            searchGroup = false;
        }
        if (searchGroup) {
            const QStringList columns = searchColumns(choice.itemType, choice.fieldMask);
            QString group;
            for (const QString &column : columns) {
                if (!group.isEmpty())
                    group += QStringLiteral(" OR ");
                group += column + QStringLiteral(" LIKE ?");
                // Every column has its own "?", so the same pattern is bound once per column.
                query.whereValues << containsPattern(text);
            }
            // A mask that names no column for this item type, such as 2 for audio, adds neither
            // condition nor value.
            if (!group.isEmpty()) {
                // AND binds tighter than OR, so without the brackets the later conditions would
                // apply to the last column only.
                appendCondition(query.where, QLatin1Char('(') + group + QLatin1Char(')'), true);
                if (choice.itemType == nitStory)
                    appendNarrowing(query, choice, columns, text);
            }
        }
    }

    // Date limit.
    if (!choice.sortByTitle) {
        if (choice.dateHours != 0) {
            // Widened before multiplying, because hours times 3600 passes 32 bits above 596523
            // hours.
            const QDateTime start = choice.nowUtc.addSecs(-qint64(choice.dateHours) * 3600);
            // Counts calendar dates, not hours: 50 hours back from 01:00 crosses three dates and
            // is long, from 12:00 only two and is not.
            query.longLoad = start.date().daysTo(choice.nowUtc.date()) > 2;
            query.showLoadingPanel = query.longLoad;
            const QString column = choice.itemType == nitAudio ? QStringLiteral(" [CreatedDateUtc]>=?")
                                                               : QStringLiteral(" [Created]>=?");
            if (choice.itemType == nitStory || choice.itemType == nitBulletin || choice.itemType == nitAudio) {
                appendCondition(query.where, column, false);
                query.whereValues << start;
            }
        } else {
            // With no limit the fill shows progress, but the loading panel stays off.
            query.longLoad = true;
        }
    }

    // Category.
    if (choice.category > 0) {
        if (choice.itemType == nitAudio) {
            // Audio takes its category as a query argument, so the WHERE text gets nothing and the
            // subcategories are not used.
            query.audioCategory = choice.category;
        } else {
            // Category 5 with 7 and 9 below it gives three alternatives in one bracket, bound as
            // 5, 7, 9.
            QString condition = QStringLiteral("([Category]=?");
            query.whereValues << choice.category;
            for (qint16 sub : choice.subCategories) {
                condition += QStringLiteral(" OR [Category]=?");
                query.whereValues << sub;
            }
            appendCondition(query.where, condition + QStringLiteral(") "), true);
        }
    }

    // Archive: hidden unless asked for (the archive category, a media or author search) and for audio.
    if (choice.category == dscArchive || choice.itemType == nitAudio)
        excludeArchive = false;
    // The flag must be off when the archive category is selected, or the two category conditions
    // would contradict each other and no row would match.
    if (excludeArchive && (choice.itemType == nitStory || choice.itemType == nitBulletin)) {
        appendCondition(query.where, QStringLiteral(" ([Category]<>?)"), false);
        query.whereValues << qint32(dscArchive);
    }
    return query;
}
