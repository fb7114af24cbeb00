#pragma once

#include <QString>
#include <QVariantMap>

class StoryListContext;

// The story list's properties that a host sets and its container persists, and what setting each one
// does (a setter lays the list out again or refreshes it only once the properties are loaded). They are
// members of the list itself (it derives from this class); a change is told to the container through
// the list's PropertyChanged.
class StoryListProperties
{
public:
    bool DoubleHeightRows() const { return m_doubleHeightRows; }
    void SetDoubleHeightRows(bool DoubleHeightRows);
    bool ShowAuthors() const { return m_showAuthors; }
    void SetShowAuthors(bool ShowAuthors);
    bool ShowApprovedBy() const { return m_showApprovedBy; }
    void SetShowApprovedBy(bool ShowApprovedBy);
    bool ShowUsed() const { return m_showUsed; }
    void SetShowUsed(bool ShowUsed);
    bool SortCategories() const { return m_sortCategories; }
    void SetSortCategories(bool SortCategories);
    bool UpdateOnItemChange() const { return m_updateOnItemChange; }
    void SetUpdateOnItemChange(bool UpdateOnItemChange) { m_updateOnItemChange = UpdateOnItemChange; }
    bool AutoUpdate() const { return m_autoUpdate; }
    void SetAutoUpdate(bool AutoUpdate);
    // Seconds between polls, 0 to 60 (values outside are brought to the nearer end); 0 stops polling.
    float AutoUpdateInterval() const;
    void SetAutoUpdateInterval(float AutoUpdateInterval);
    bool DisplayPreview() const { return m_displayPreview; }
    void SetDisplayPreview(bool DisplayPreview);
    bool DisplayLargeCategories() const { return m_displayLargeCategories; }
    void SetDisplayLargeCategories(bool DisplayLargeCategories);
    bool WideMode() const { return m_wideMode; }
    void SetWideMode(bool WideMode);
    bool DisplayNewItemButton() const { return m_displayNewItemButton; }
    void SetDisplayNewItemButton(bool DisplayNewItemButton);
    bool DisplayStories() const { return m_displayStories; }
    void SetDisplayStories(bool DisplayStories);
    bool DisplayAudio() const { return m_displayAudio; }
    void SetDisplayAudio(bool DisplayAudio);
    bool DisplayBulletins() const { return m_displayBulletins; }
    void SetDisplayBulletins(bool DisplayBulletins);
    bool BrowserMode() const { return m_browserMode; }
    void SetBrowserMode(bool BrowserMode);

    // The container's property bag: one entry per persisted property under its own name. InitProperties
    // sets up a newly placed control; ReadProperties a saved one (a missing entry takes the default);
    // WriteProperties leaves out every value equal to its default.
    void InitProperties();
    void ReadProperties(const QVariantMap &Bag);
    QVariantMap WriteProperties() const;

private:
    // The list's parts, which the setters lay out and refresh; bound once the list has made them.
    friend class StoryListContext;
    friend class uStoryList;
    StoryListProperties() = default;
    void bindParts(StoryListContext &context);
    bool PropertiesLoaded() const { return m_propertiesLoaded; }
    void notify(const QString &name);

    StoryListContext *m_context = nullptr;
    bool m_propertiesLoaded = false;
    bool m_doubleHeightRows = false;
    bool m_showAuthors = false;
    bool m_showApprovedBy = false;
    bool m_showUsed = false;
    bool m_sortCategories = true;
    bool m_updateOnItemChange = true;
    bool m_autoUpdate = true;
    bool m_displayPreview = false;
    bool m_displayLargeCategories = false;
    bool m_wideMode = true;
    bool m_displayNewItemButton = true;
    bool m_displayStories = true;
    bool m_displayAudio = true;
    bool m_displayBulletins = true;
    bool m_browserMode = false;
};
