#pragma once

#include "capture/config/cProcessedItemList.h"
#include "capture/config/cTextField.h"
#include "capture/config/cTextFieldModifier.h"

#include <QList>
#include <QString>
#include <QStringMatcher>

#include <array>
#include <vector>

// The story fields a category keyword rule searches; sums combine them.
enum enCategoryCodeField { ccfCategory = 1, ccfTitle = 2, ccfBody = 4, ccfCut = 8 };

// How a category keyword rule's text must match a field.
enum enCategoryCodeMatch { ccmEquals = 0, ccmStartsWith = 1, ccmContains = 2 };

// One category keyword rule: a story whose field (one of Fields) matches SearchString gets Category.
struct CategoryCode
{
    QString SearchString;
    qint32 Fields = 0;
    qint32 MatchType = ccmEquals;
    qint16 Category = 0;

    friend bool operator==(const CategoryCode &, const CategoryCode &) = default;
};

struct IndexedCategoryCode
{
    qint16 Index = 0;
    CategoryCode Code;
};

// The text capture settings of one source: where stories come from, the field rules that cut them, the
// category keyword rules, the priority codes, the removal rules, the folder and extension filters and the
// processed-story list. Searches ignore letter case. Indexes outside their range read as empty or 0 and
// writes to them are ignored; nothing here reports an error.
class cSourceText
{
public:
    cSourceText();

    // 0 none, 1 index file, 2 story folder, 3 POP3 mailbox, 4 serial or network port.
    qint32 SourceType = 0;
    QString ComPortSettings;
    qint16 ComPortHandShake = 0;
    QString StoryIndexFilename;
    bool StoryIndexLatestAtTop = false;
    // Its decoded prefix and suffix enclose each story file name in the index file.
    cTextField StoryIndexStoryFilename;
    QString StoryPath;
    cTextFieldModifier ModStoryFileFilename;
    QString FTPUsername;
    QString FTPPassword;
    bool FTPPassiveMode = false;
    QString ScanPathIncludeFolders;
    QString ScanPathExcludeFolders;
    // Extensions without dots, separated by ",".
    QString StoryLinkedAudioExtensions;
    qint16 StoryLinkedAudioNormalisePerc = 0;
    qint32 StoryCheckInterval = 0;
    bool DeleteAfterImport = false;
    QString EMailServer;
    QString EMailUsername;
    QString EMailPassword;
    // 0 plain text or HTML (the field rules apply), 1 NewsML.
    qint32 TextFormat = 0;
    // Its decoded prefix and suffix mark the start and end of a story in a captured stream.
    cTextField story;
    cTextField Header;
    qint32 MinimumStorySize = 0;
    cTextField Title;
    cTextField Author;
    cTextField Category;
    cTextField Priority;
    cTextField Cut;
    cTextField CartNo;
    cTextField AudioFile;
    cTextField Copytime;
    cTextField AudioTime;
    cTextField TotalTime;
    cTextField OutCue;
    cTextField Body;
    cTextField PublishDate;
    cTextField PublishTime;
    cTextFieldModifier modStoryTitle;
    cTextFieldModifier modAuthor;
    QString DefaultCut;
    bool ForceNormalFont = false;
    // Where priority codes are looked for when the priority field gave none: 0 nowhere, 1 start of the
    // title, 2 start of the title then the whole cut, 3 the whole title, 4 the whole title then the whole
    // cut, 5 the whole cut only.
    qint32 PriorityFieldSearchOrder = 0;

    qint16 NumberCategoryCodes() const;
    // Priority codes 1 to 9.
    QString PriorityCode(qint16 Index) const;
    void SetPriorityCode(qint16 Index, const QString &code);
    // Codes of the characters to remove, 1 to 5; 0 for none.
    qint16 RemoveChar(qint16 Index) const;
    void SetRemoveChar(qint16 Index, qint16 code);
    // Removal rules 1 to 5 (they keep HTML); nullptr outside that range.
    cTextField *RemoveSection(qint16 Index);
    const cTextField *RemoveSection(qint16 Index) const;
    // The number of the first priority code that source starts with (contains, with wholeText), 0 for
    // none. Codes that are blank once trimmed never match; lower numbers win.
    qint16 FindPriorityCode(const QString &source, bool wholeText) const;

    bool AddStoryToProcessedList(const QString &Reference);
    bool AlreadyProcessedStory(const QString &Reference) const;
    void ClearProcessedStory();
    QString ProcessedStoryListFileName() const;

    // The category of the first rule, in rule order, that searches one of the fields in CatFieldType and
    // matches source; 0 when none does. The text is case-folded once per call and each rule's folded
    // search text is kept ready, so the cost is one plain search per rule.
    qint16 FindMatchingCategoryCatchWords(const QString &source, qint32 CatFieldType) const;
    // Whether a sub-folder (its name alone) of the story folder may be scanned.
    bool CanScanFolder(const QString &TestPath) const;
    // Whether an extension (without its dot) is one of StoryLinkedAudioExtensions.
    bool IsAllowedAudioExtension(const QString &FileExtension) const;

    // Appends a copy of the rule and returns its number; 0, adding nothing, when its Category or Fields
    // is 0 or its SearchString is empty.
    qint16 AddCategoryCode(const ::CategoryCode &code);
    // Removes rule Index; the rules behind it move up one number. False outside 1 to the number of rules.
    bool RemoveCategoryCode(qint16 Index);
    ::CategoryCode CategoryCode(qint16 Index) const;
    void SetCategoryCode(qint16 Index, const ::CategoryCode &code);
    QList<IndexedCategoryCode> CategoryCodesForCategory(qint16 category) const;
    // Every rule in rule order (rule n at n - 1).
    const QList<::CategoryCode> &CategoryCodes() const { return m_categoryCodes; }

    // Reads the processed-story list file (when it holds anything) and remembers its name.
    bool LoadProcessedStoryList(const QString &fileName);

private:
    // A rule made ready for matching: its search text case-folded once.
    struct PreparedCode
    {
        bool takesPart = false;
        QString folded;
        QStringMatcher matcher;
    };
    static PreparedCode Prepare(const ::CategoryCode &code);

    std::array<cTextField, 5> m_removeSections;
    std::array<qint16, 5> m_removeChars{};
    std::array<QString, 9> m_priorityCodes;
    std::array<QString, 9> m_foldedPriorityCodes;
    QList<::CategoryCode> m_categoryCodes;
    std::vector<PreparedCode> m_preparedCodes;
    cProcessedItemList m_processedStories;
};
