// The five category trees, their default rows and their colour icons.
#include "newsdb/CategoryTrees.h"
#include "newsdb/NewsDBContext.h"
#include "newsdb/iNewsDBWindows.h"

#include "common/DebugLog.h"
#include "common/DirectoryFNShared.h"
#include "common/News4_Shared.h"
#include "platform/category/CategoryItem.h"
#include "platform/playout/MediaAttributeDefinitions.h"
#include "platform/playout/PlaySysAudio.h"
#include "platform/sql/DbConnection.h"


using platform::CategoryItem;

namespace {

// Each table name serves both the read and the writing of default rows, so the rows stored are the
// ones the second read finds.
const QString kStoryCategories = QStringLiteral("StoryCategories");
const QString kBulletinCategories = QStringLiteral("BulletinCategories");
const QString kDestinations = QStringLiteral("Destinations");
const QString kStoryPriorities = QStringLiteral("StoryPriorities");

// Colours keep red in the lowest byte, then green, then blue: 255 is red and 16711680 (255 *
// 65536) is blue. Orange is 33023 = 128 * 256 + 255, full red with half green.
constexpr qint32 kGreen = 65280;
constexpr qint32 kWhite = 16777215;
constexpr qint32 kBlue = 16711680;
constexpr qint32 kOrange = 33023;
constexpr qint32 kYellow = 65535;
constexpr qint32 kRed = 255;

// The attribute of news audio (item type 42) that holds its categories.
constexpr qint32 kAudioCategoryAttribute = 1;

// One row of the built-in story tree. The texts are plain char strings decoded as Latin-1 when the
// rows are stored, so they must stay within that character set.
struct DefaultCategory
{
    qint16 itemNumber;
    const char *description;
    // The item number of the row above this one in the tree, or 0 for a top-level row: 201 names
    // 200 as its parent, and 200 names 0.
    qint16 parentItemNumber;
    qint32 killHours;
    qint32 backColour;
    const char *iconReference;
};

// The story categories that a database without any gets, in the order they are written.
const DefaultCategory kDefaultStoryCategories[] = {
    {100, "Local Stories", 0, 0, kGreen, ""},
    {101, "Local Stories 1", 100, 0, kGreen, ""},
    {102, "Local Stories 2", 100, 0, kGreen, ""},
    {103, "Local Stories 3", 100, 0, kGreen, ""},
    {200, "WireFeeds", 0, 0, kWhite, ""},
    {201, "Bulletin", 200, 240, kWhite, ""},
    {202, "Packages", 200, 240, kWhite, ""},
    {203, "City", 200, 240, kWhite, ""},
    {204, "Sport", 200, 240, kWhite, ""},
    {205, "Entertainment", 200, 240, kWhite, ""},
    {206, "Government", 200, 240, kWhite, ""},
    {207, "Highlights", 200, 240, kWhite, ""},
    {208, "Advisory", 200, 240, kWhite, ""},
    {209, "Prospects", 200, 240, kWhite, ""},
    {210, "Headlines", 200, 240, kWhite, ""},
    {211, "Finance", 200, 240, kWhite, ""},
    {212, "International", 200, 240, kWhite, ""},
    {213, "Weather", 200, 240, kWhite, ""},
    {400, "Twitter", 0, 0, kBlue, "Twitter"},
    {401, "QuensorNews", 400, 0, kBlue, "Twitter"},
    {500, "RSS", 0, 0, kOrange, "RSS"},
    {900, "Story Archive", 0, 0, kWhite, "Filing"},
};

// Makes a root with a caption and no children, so that the getters have a tree to return before
// the first load.
std::shared_ptr<CategoryItem> newRoot(const QString &caption)
{
    auto root = std::make_shared<CategoryItem>();
    root->SetItemNumber(0);
    root->SetSortKey(0);
    root->SetDescription(caption);
    return root;
}

} // namespace

// Nothing is read from the database here. The trees stay bare roots until UpdateCategoryTree and
// UpdatePriorityTree run with an open connection.
CategoryTrees::CategoryTrees(NewsDBContext &context)
    : m_context(context)
    , m_storyCategories(newRoot(QStringLiteral("All Categories")))
    , m_storyPriorities(newRoot(QStringLiteral("All Priorities")))
    , m_audioCategories(newRoot(QStringLiteral("All News Audio")))
    , m_bulletinCategories(newRoot(QStringLiteral("All Bulletin Categories")))
    , m_destinations(newRoot(QStringLiteral("All Destinations")))
{
}

void CategoryTrees::ReleaseCategoryIcons()
{
    if (iNewsDBWindows *windows = NewsDBContext::Windows())
        windows->ReleaseCategoryIcons();
}

// The row is built in a temporary node and goes to the table alone; the loaded trees don't change
// until they are read again. The connection is not checked here, so the caller must have an open
// one, as UpdateCategoryTree makes sure of first.
void CategoryTrees::AddDefaultTreeItem(const QString &tableName, qint16 itemNumber, qint16 parentItemNumber,
                                 const QString &caption, qint32 killHours, qint32 backColour, qint32 foreColour,
                                 qint32 userLong, const QString &iconKey)
{
    CategoryItem node;
    node.SetItemNumber(itemNumber);
    node.SetParentItemNumber(parentItemNumber);
    node.SetDescription(caption);
    node.SetKillHours(killHours);
    node.SetEndHours(0);
    node.SetSortKey(0);
    node.SetBackColour(backColour);
    node.SetForeColour(foreColour);
    node.SetUserLong(userLong);
    node.SetIconReference(iconKey);
    SaveDirectoryTableADO(m_context.connection.get(), tableName, itemNumber, &node, true, false, false);
}

// Priorities form a flat list, so the parent is 0 throughout. Fields not set here keep the values
// a new CategoryItem starts with.
void CategoryTrees::addDefaultPriority(qint16 itemNumber, const QString &description, qint32 backColour)
{
    CategoryItem node;
    node.SetItemNumber(itemNumber);
    node.SetParentItemNumber(0);
    node.SetDescription(description);
    node.SetBackColour(backColour);
    SaveDirectoryTableADO(m_context.connection.get(), kStoryPriorities, itemNumber, &node, true, false, false);
}

// Reads into a new root on each call instead of refilling the old one, so whoever still holds the
// previous root can go on using it.
std::shared_ptr<CategoryItem> CategoryTrees::readTree(const QString &name, const QString &tableName)
{
    auto root = std::make_shared<CategoryItem>();
    ReadDirectory(root.get(), m_context.connection.get(), name, tableName, true, true);
    return root;
}

// These categories come from the playout system's attribute definitions, not from a news table, so
// no default rows are written for them. Without playout audio or its definitions the result is a
// root with no children, never null.
std::shared_ptr<CategoryItem> CategoryTrees::readAudioCategories()
{
    auto root = std::make_shared<CategoryItem>();
    root->SetItemNumber(0);
    root->SetSortKey(0);
    root->SetDescription(QStringLiteral("All News Audio"));
    MediaAttributeDefinitions *definitions = m_context.playoutAudio ? m_context.playoutAudio->GetMediaAttributeDefinitions() : nullptr;
    if (definitions) {
        const qint32 count = definitions->ValueCount(kAudioCategoryAttribute, nitAudio);
        for (qint32 index = 0; index < count; ++index) {
            const std::optional<MediaAttributeValue> value =
                definitions->Value(kAudioCategoryAttribute, nitAudio, index);
            // An index without a value is passed over, so the tree can have fewer children than
            // the count.
            if (!value)
                continue;
            auto node = std::make_unique<CategoryItem>();
            node->SetItemNumber(qint16(value->Number));
            node->SetBackColour(qint32(value->Colour));
            node->SetDescription(value->Name);
            node->SetIconReference(QStringLiteral("Waveform"));
            // The root takes ownership and the local pointer is empty afterwards, so the node's
            // fields have to be set before this.
            root->AddChild(std::move(node));
        }
    }
    root->SetIconReference(QStringLiteral("Waveform"));
    return root;
}

// Works on the member trees, so it must run after they have been replaced. Priorities get no icons
// here, and without windows nothing is drawn.
void CategoryTrees::drawCategoryIcons()
{
    iNewsDBWindows *windows = NewsDBContext::Windows();
    if (!windows)
        return;
    windows->DrawCategoryIcons(m_storyCategories.get(), QStringLiteral("scat"), 1);
    windows->DrawCategoryIcons(m_audioCategories.get(), QStringLiteral("acat"), 2);
    windows->DrawCategoryIcons(m_bulletinCategories.get(), QStringLiteral("bcat"), 1);
    windows->DrawCategoryIcons(m_destinations.get(), QStringLiteral("dcat"), 1);
}

// Reloads four of the trees; the priorities have their own method. Story and bulletin categories
// are read, given default rows if the table yields none, then read again. Each finished tree
// replaces its member only at the end of its step.
void CategoryTrees::UpdateCategoryTree()
{
    // A closed connection counts as none: the trees keep what they hold.
    if (!m_context.connection || !m_context.connection->isOpen())
        return;
    // The indent is undone by the outdent in the last log line, so a return added between the two
    // would leave the later log indented.
    WriteDebugLog(QStringLiteral("Start cNewsDB:UpdateCategoryTree"), dbmMax, qnIndent);

    std::shared_ptr<CategoryItem> stories = readTree(QStringLiteral("Story Categories"), kStoryCategories);
    // Only a tree with no top-level rows gets the defaults; a single category of the user's own is
    // enough to keep them out.
    if (stories->ChildCount() == 0) {
        // For example, the row for 201 is stored as "Bulletin" under parent 200 with 240 kill
        // hours and a white background.
        for (const DefaultCategory &row : kDefaultStoryCategories)
            AddDefaultTreeItem(kStoryCategories, row.itemNumber, row.parentItemNumber,
                               QString::fromLatin1(row.description), row.killHours, row.backColour,
                               CategoryItem::SystemWindowText, 0, QString::fromLatin1(row.iconReference));
        // The defaults went to the table only, and this root is still the empty one, hence the
        // second read.
        stories = readTree(QStringLiteral("Story Categories"), kStoryCategories);
    }
    // Set after the last read, because a second read makes a new root that would lack the icon.
    stories->SetIconReference(QStringLiteral("Page"));
    m_storyCategories = stories;

    m_audioCategories = readAudioCategories();

    std::shared_ptr<CategoryItem> bulletins = readTree(QStringLiteral("Bulletin Categories"), kBulletinCategories);
    if (bulletins->ChildCount() == 0) {
        AddDefaultTreeItem(kBulletinCategories, 1, 0, QStringLiteral("Local Bulletins"), 0, kWhite,
                           CategoryItem::SystemWindowText, 1, QStringLiteral("ClipboardClock"));
        bulletins = readTree(QStringLiteral("Bulletin Categories"), kBulletinCategories);
    }
    bulletins->SetIconReference(QStringLiteral("ClipboardClock"));
    m_bulletinCategories = bulletins;

    // Destinations have no defaults, so an empty table leaves a root without children.
    m_destinations = readTree(QStringLiteral("Destinations"), kDestinations);

    drawCategoryIcons();
    WriteDebugLog(QStringLiteral("Finish cNewsDB:UpdateCategoryTree"), dbmMax, qnOutdent);
}

// Follows the same read, fill and read again pattern as the categories, but draws no icons. With
// no open connection the present tree stays.
void CategoryTrees::UpdatePriorityTree()
{
    if (!m_context.connection || !m_context.connection->isOpen())
        return;
    std::shared_ptr<CategoryItem> priorities = readTree(QStringLiteral("Story Priorities"), kStoryPriorities);
    if (priorities->ChildCount() == 0) {
        addDefaultPriority(1, QStringLiteral("Normal"), CategoryItem::SystemWindow);
        addDefaultPriority(2, QStringLiteral("Important"), kYellow);
        addDefaultPriority(3, QStringLiteral("Flash"), kRed);
        priorities = readTree(QStringLiteral("Story Priorities"), kStoryPriorities);
    }
    m_storyPriorities = priorities;
}

int CategoryTrees::NumberCategoryIcons() const
{
    const iNewsDBWindows *windows = NewsDBContext::Windows();
    return windows ? windows->NumberCategoryIcons() : 0;
}

// The image belongs to the windows' icon list and is only borrowed. Since a reload draws that list
// anew, fetch the image again after UpdateCategoryTree or ReleaseCategoryIcons. Null when there
// are no windows.
const ImageListImage *CategoryTrees::CategoryIcon(int Index) const
{
    const iNewsDBWindows *windows = NewsDBContext::Windows();
    return windows ? windows->CategoryIcon(Index) : nullptr;
}

const ImageListImage *CategoryTrees::CategoryIconByKey(const QString &Key) const
{
    const iNewsDBWindows *windows = NewsDBContext::Windows();
    return windows ? windows->CategoryIconByKey(Key) : nullptr;
}
