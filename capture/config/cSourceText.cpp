/*
 * Decides which category or priority a story text gets and which folders, extensions and repeated
 * stories to accept, from settings held here. Callers number entries from 1, and inRange checks
 * such a number before it becomes an array position. Each category rule is held twice, as given in
 * m_categoryCodes and ready for matching in m_preparedCodes. Matching reads the two side by side,
 * so adding, replacing and removing must change both at the same position.
 */
#include "capture/config/cSourceText.h"

#include "capture/config/FolderFilter.h"
#include "common/TextFunctions.h"

#include <limits>

namespace {

// A code or search text of blanks only never counts (tabs do, as they always have).
bool isBlank(const QString &text)
{
    return TextFunctions::TrimSpaces(text).isEmpty();
}

bool inRange(qint16 index, qsizetype count)
{
    // Numbers start at 1, so the count itself is valid: of 9 priority codes, 9 passes and lands at
    // position 8, while 0 and 10 fail.
    return index >= 1 && index <= count;
}

} // namespace

cSourceText::cSourceText()
{
    Body.SetKeepHTML(true);
    // A body whose suffix is not found still yields a value instead of the default.
    Body.SetAllowMissingSuffix(true);
    for (cTextField &section : m_removeSections)
        section.SetKeepHTML(true);
}

qint16 cSourceText::NumberCategoryCodes() const
{
    return static_cast<qint16>(m_categoryCodes.size());
}

QString cSourceText::PriorityCode(qint16 Index) const
{
    return inRange(Index, 9) ? m_priorityCodes[Index - 1] : QString();
}

void cSourceText::SetPriorityCode(qint16 Index, const QString &code)
{
    if (!inRange(Index, 9))
        return;
    m_priorityCodes[Index - 1] = code;
    // FindPriorityCode compares this folded copy; a blank code leaves it empty, while
    // m_priorityCodes keeps the text as given.
    m_foldedPriorityCodes[Index - 1] = isBlank(code) ? QString() : code.toCaseFolded();
}

qint16 cSourceText::RemoveChar(qint16 Index) const
{
    return inRange(Index, 5) ? m_removeChars[Index - 1] : qint16(0);
}

void cSourceText::SetRemoveChar(qint16 Index, qint16 code)
{
    if (inRange(Index, 5))
        m_removeChars[Index - 1] = code;
}

cTextField *cSourceText::RemoveSection(qint16 Index)
{
    return inRange(Index, 5) ? &m_removeSections[Index - 1] : nullptr;
}

const cTextField *cSourceText::RemoveSection(qint16 Index) const
{
    return inRange(Index, 5) ? &m_removeSections[Index - 1] : nullptr;
}

qint16 cSourceText::FindPriorityCode(const QString &source, bool wholeText) const
{
    if (source.isEmpty())
        return 0;
    const QString folded = source.toCaseFolded();
    for (int i = 0; i < 9; ++i) {
        const QString &code = m_foldedPriorityCodes[i];
        // Every text starts with and contains an empty string, so without this skip an unset code
        // would win.
        if (code.isEmpty())
            continue;
        if (wholeText ? folded.contains(code) : folded.startsWith(code))
            return static_cast<qint16>(i + 1);
    }
    return 0;
}

bool cSourceText::AddStoryToProcessedList(const QString &Reference)
{
    return m_processedStories.Add(Reference);
}

bool cSourceText::AlreadyProcessedStory(const QString &Reference) const
{
    return m_processedStories.Contains(Reference);
}

void cSourceText::ClearProcessedStory()
{
    m_processedStories.Clear();
}

QString cSourceText::ProcessedStoryListFileName() const
{
    return m_processedStories.FileName();
}

qint16 cSourceText::FindMatchingCategoryCatchWords(const QString &source, qint32 CatFieldType) const
{
    if (source.isEmpty())
        return 0;
    // Folded once a code looks at this field: a story body is long, and most sources match none of it.
    QString folded;
    bool isFolded = false;
    for (qsizetype i = 0; i < m_categoryCodes.size(); ++i) {
        const ::CategoryCode &code = m_categoryCodes.at(i);
        const PreparedCode &prepared = m_preparedCodes[size_t(i)];
        // Both field values are bit sets: a rule with Fields 5 (category and body) is tried when
        // CatFieldType is 4, but not when it is 2.
        if (!prepared.takesPart || (code.Fields & CatFieldType) == 0)
            continue;
        if (!isFolded) {
            folded = source.toCaseFolded();
            isFolded = true;
        }
        bool matches = false;
        switch (code.MatchType) {
        case ccmEquals:
            matches = folded == prepared.folded;
            break;
        case ccmStartsWith:
            matches = folded.startsWith(prepared.folded);
            break;
        case ccmContains:
            matches = prepared.matcher.indexIn(folded) >= 0;
            break;
        default:
            break;
        }
        if (matches)
            return code.Category;
    }
    return 0;
}

bool cSourceText::CanScanFolder(const QString &TestPath) const
{
    return FolderPassesLists(TestPath, ScanPathIncludeFolders, ScanPathExcludeFolders);
}

bool cSourceText::IsAllowedAudioExtension(const QString &FileExtension) const
{
    const QString comma = QStringLiteral(",");
    // The commas on both sides force a whole-entry match: ",wav,mp3," contains ",mp3," but not
    // ",mp,".
    return (comma + StoryLinkedAudioExtensions + comma).contains(comma + FileExtension + comma, Qt::CaseInsensitive);
}

qint16 cSourceText::AddCategoryCode(const ::CategoryCode &code)
{
    if (code.Category == 0 || code.Fields == 0 || code.SearchString.isEmpty())
        return 0;
    // Rule numbers are qint16, so the list stops at 32767 rules; a higher count would not survive
    // the cast in NumberCategoryCodes.
    if (m_categoryCodes.size() >= std::numeric_limits<qint16>::max())
        return 0;
    m_categoryCodes.append(code);
    m_preparedCodes.push_back(Prepare(code));
    return NumberCategoryCodes();
}

bool cSourceText::RemoveCategoryCode(qint16 Index)
{
    if (!inRange(Index, m_categoryCodes.size()))
        return false;
    m_categoryCodes.removeAt(Index - 1);
    m_preparedCodes.erase(m_preparedCodes.begin() + (Index - 1));
    return true;
}

::CategoryCode cSourceText::CategoryCode(qint16 Index) const
{
    return inRange(Index, m_categoryCodes.size()) ? m_categoryCodes.at(Index - 1) : ::CategoryCode{};
}

void cSourceText::SetCategoryCode(qint16 Index, const ::CategoryCode &code)
{
    if (!inRange(Index, m_categoryCodes.size()))
        return;
    // Unlike AddCategoryCode, this takes a rule without fields or search text; it keeps its number
    // and matching passes over it.
    m_categoryCodes[Index - 1] = code;
    m_preparedCodes[size_t(Index - 1)] = Prepare(code);
}

QList<IndexedCategoryCode> cSourceText::CategoryCodesForCategory(qint16 category) const
{
    QList<IndexedCategoryCode> found;
    for (qsizetype i = 0; i < m_categoryCodes.size(); ++i) {
        if (m_categoryCodes.at(i).Category == category)
            found.append(IndexedCategoryCode{static_cast<qint16>(i + 1), m_categoryCodes.at(i)});
    }
    return found;
}

bool cSourceText::LoadProcessedStoryList(const QString &fileName)
{
    return m_processedStories.Load(fileName);
}

cSourceText::PreparedCode cSourceText::Prepare(const ::CategoryCode &code)
{
    PreparedCode prepared;
    // A text of blanks gets past the empty test in AddCategoryCode, so it is kept out of matching
    // here.
    prepared.takesPart = !isBlank(code.SearchString);
    prepared.folded = code.SearchString.toCaseFolded();
    // A case-sensitive search is enough, because pattern and searched text are both folded
    // beforehand.
    prepared.matcher = QStringMatcher(prepared.folded, Qt::CaseSensitive);
    return prepared;
}
