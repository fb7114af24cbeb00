#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class NewsDBContext;
struct ImageListImage;

namespace platform {
class CategoryItem;
}

// The news database's five trees (story, audio and bulletin categories, story priorities and
// destinations), their default rows and their colour icons (cNewsDB tells the contracts). The windows hold
// the icon list, one for the whole process, drawn anew with each reload of the trees and let go when a
// database closes. A reload replaces a root: a root kept from before keeps the old tree.
class CategoryTrees
{
public:
    explicit CategoryTrees(NewsDBContext &context);

    std::shared_ptr<platform::CategoryItem> StoryCategories() const { return m_storyCategories; }
    std::shared_ptr<platform::CategoryItem> AudioCategories() const { return m_audioCategories; }
    std::shared_ptr<platform::CategoryItem> BulletinCategories() const { return m_bulletinCategories; }
    std::shared_ptr<platform::CategoryItem> StoryPriorities() const { return m_storyPriorities; }
    std::shared_ptr<platform::CategoryItem> Destinations() const { return m_destinations; }
    void UpdateCategoryTree();
    void UpdatePriorityTree();
    int NumberCategoryIcons() const;
    const ImageListImage *CategoryIcon(int Index) const;
    const ImageListImage *CategoryIconByKey(const QString &Key) const;
    // Stores one row of a tree's table (added, or updated by its item number).
    void AddDefaultTreeItem(const QString &tableName, qint16 itemNumber, qint16 parentItemNumber,
                            const QString &caption, qint32 killHours, qint32 backColour, qint32 foreColour,
                            qint32 userLong, const QString &iconKey);
    static void ReleaseCategoryIcons();

private:
    void addDefaultPriority(qint16 itemNumber, const QString &description, qint32 backColour);
    std::shared_ptr<platform::CategoryItem> readTree(const QString &name, const QString &tableName);
    std::shared_ptr<platform::CategoryItem> readAudioCategories();
    void drawCategoryIcons();

    NewsDBContext &m_context;
    std::shared_ptr<platform::CategoryItem> m_storyCategories;
    std::shared_ptr<platform::CategoryItem> m_storyPriorities;
    std::shared_ptr<platform::CategoryItem> m_audioCategories;
    std::shared_ptr<platform::CategoryItem> m_bulletinCategories;
    std::shared_ptr<platform::CategoryItem> m_destinations;
};
