#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

#include "newsdb/StorySearchIndex.h"
#include "newsmodel/NewsEnums.h"

#include <functional>

// The item types a story list shows, in the order of its per-type state.
inline constexpr enNewsItemType kListedItemTypes[3] = {nitStory, nitAudio, nitBulletin};

// What the story list asks of the news database for one refresh, worked out from what the user chose:
// the WHERE text, the outer condition over the stories' computed columns, the sort order, and every
// value those texts hold as a bound parameter. No typed character ever becomes SQL text: the texts
// name only fixed columns and "?".
struct StoryListQuery
{
    // What the refresh starts from.
    struct Choice
    {
        qint32 itemType = 0;                 // 41 stories, 42 audio items, 43 bulletins
        QString searchBoxText;               // the search box as it stands (the placeholder means no search)
        qint32 fieldMask = 0;                // the search-in choice; 0 means no search
        qint32 dateHours = 0;                // the date range; 0 means no limit
        bool sortByTitle = false;            // the category lists by title: no date limit, title order
        QDateTime nowUtc;                    // the current UTC time
        qint16 category = 0;                 // the selected category, 0 for none
        std::vector<qint16> subCategories;   // every category below it, in tree order
        std::optional<qint32> userSortOrder; // the current user's sort order; none without a user
        // What narrows a story search to the stories its index names (the columns searched, the text);
        // none, or nothing given, and the search reads every story.
        std::function<std::optional<StorySearchIndex::Narrowing>(const QStringList &, const QString &)> narrowSearch;
    };

    static StoryListQuery build(const Choice &choice);
    // The text is a search: neither empty after trimming spaces nor the placeholder in any letter case.
    static bool isSearchText(const QString &boxText);
    // The number a text starts with (TextFunctions::WholeLeadingNumber), held to 32 bits.
    static qint32 leadingNumber(const QString &text);

    QString where;
    QString outerWhere;
    QString order;
    QVariantList whereValues;
    QVariantList outerValues;
    // The category argument of the audio query (0 when none applies).
    qint16 audioCategory = 0;
    // 1: the rows show the created date; any other value the last-modified date.
    qint32 sortMode = 0;
    // The fill shows its progress; the loading panel shows too when the range reaches back more than two
    // days.
    bool longLoad = false;
    bool showLoadingPanel = false;

    // The values in the order the statement binds them: the WHERE text's, then the outer condition's.
    QVariantList values() const { return whereValues + outerValues; }
};
