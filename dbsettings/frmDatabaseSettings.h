#pragma once

#include <QDialog>
#include <QString>
#include <QVariantList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "common/ImageList.h"
#include "platform/font/FontStyle.h"

class cNewsDBSettings;
class cSendTo;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPoint;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class uHoverButton;
class uListSettings;
class uWebBrowser;
class QVBoxLayout;

namespace platform {
class CategoryItem;
}

// The News Database Settings window of one news database: its story display and warning options, web
// title limits, story fonts and highlight words, audio cart ranges, image and e-mail options, the link to
// the playout database, the category and destination trees, the story priorities and the send-to
// locations. Everything is edited on copies made when the window opens; only OK writes them back (the
// button that clears the playout link alone writes at once).
class frmDatabaseSettings : public QDialog
{
    Q_OBJECT
public:
    explicit frmDatabaseSettings(QWidget *parent = nullptr);
    ~frmDatabaseSettings() override;

    // Fills the window from Settings and its news database, shows it modally and, after OK, writes every
    // value back and tells the user to restart the other workstations. Without a settings object it only
    // logs its exit. False in every case: what changed is saved by the window itself.
    bool DisplaySettings(cNewsDBSettings *Settings, const QString &basePath);

    QString BasePath() const { return m_basePath; }
    // True once the user left by Cancel or the close box.
    bool Cancelled() const { return m_cancelled; }

    // The displays, called again after each change of the working data.
    void UpdateStoryCategories();
    void UpdateAudioCategories();
    void UpdateBulletinCategories();
    void UpdateDestinations();
    void UpdateSendToLocations();
    void DisplayHighlightWords();

    // The box's number: the numeric value at the start of the text (blanks skipped; 0 when there is
    // none), rounded to the nearest whole number, a half to the even one.
    static qint32 BoxNumber(const QString &text);

    QTabWidget *tbsOptions = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    // "Categories"
    QGroupBox *fraStoryCategories = nullptr;
    QTreeWidget *treeStoryCategories = nullptr;
    QPushButton *cmdAddStoryCategory = nullptr;
    QPushButton *cmdStoryCategoryDetails = nullptr;
    QPushButton *cmdStoryDeleteCategory = nullptr;
    QGroupBox *fraAudioCategories = nullptr;
    QTreeWidget *treeAudioCategories = nullptr;
    QLabel *lblAudioCatsEditDesc = nullptr;
    QGroupBox *fraPriorities = nullptr;
    QTableWidget *gridPriorities = nullptr;
    QLineEdit *txtPriorityEntry = nullptr;

    // "Stories (Text)"
    QGroupBox *fraWebFieldLimits = nullptr;
    QLineEdit *txtWebTitleWarnLimit = nullptr;
    QLineEdit *txtWebTitleHardLimit = nullptr;
    QLineEdit *txtWebSubTitleWarnLimit = nullptr;
    QLineEdit *txtWebSubTitleHardLimit = nullptr;
    QGroupBox *fraTextOtherSettings = nullptr;
    uListSettings *listTextSettings = nullptr;
    QGroupBox *fraTextFonts = nullptr;
    uWebBrowser *ctlNormalFont = nullptr;
    uHoverButton *cmdTextNormalFont = nullptr;
    uWebBrowser *ctlHighlight = nullptr;
    uHoverButton *cmdTextHighlightFont = nullptr;
    uHoverButton *cmdEditHighlightList = nullptr;

    // "Audio"
    QGroupBox *fraAudioOptions = nullptr;
    uListSettings *listAudioSettings = nullptr;
    QGroupBox *fraUpdateCartRange = nullptr;
    QLineEdit *txtUpdateCartRangeStart = nullptr;
    QLineEdit *txtUpdateCartRangeEnd = nullptr;
    QLineEdit *txtArchiveAudioStart = nullptr;
    QLineEdit *txtArchiveAudioEnd = nullptr;
    QLabel *lblCaptureAudioRange = nullptr;

    // "Bulletins/Dests"
    QGroupBox *fraDestinations = nullptr;
    QTreeWidget *treeDestinations = nullptr;
    QPushButton *cmdAddDestination = nullptr;
    QPushButton *cmdEditDestination = nullptr;
    QPushButton *cmdDeleteDestination = nullptr;
    QGroupBox *fraBulletinCategories = nullptr;
    QTreeWidget *treeBulletinCategories = nullptr;
    QPushButton *cmdAddBulletinCategory = nullptr;
    QPushButton *cmdBulletinCategoryDetails = nullptr;
    QPushButton *cmdBulletinDeleteCategory = nullptr;
    QGroupBox *fraSendTo = nullptr;
    QTreeWidget *lvwSendTo = nullptr;
    QPushButton *cmdAddSendTo = nullptr;
    QPushButton *cmdEditSendTo = nullptr;
    QPushButton *cmdDeleteSendTo = nullptr;

    // "Advanced"
    QGroupBox *fraZephra5Database = nullptr;
    QLabel *lblZephra5Database = nullptr;
    QPushButton *cmdClearZephra5Connection = nullptr;
    QCheckBox *chkEnableEmail = nullptr;
    QGroupBox *fraEmail = nullptr;
    QLabel *lblemailserverDesc = nullptr;
    QLineEdit *txtEmailServer = nullptr;
    QCheckBox *chkEmailLogin = nullptr;
    QLabel *lblEmailUserNameDesc = nullptr;
    QLineEdit *txtEmailUsername = nullptr;
    QLabel *lblEmailPasswordDesc = nullptr;
    QLineEdit *txtEmailPassword = nullptr;
    QGroupBox *fraImageAttachments = nullptr;
    QCheckBox *chkDisplayImages = nullptr;
    QCheckBox *chkMaxNumberImages = nullptr;
    QLineEdit *txtImagesMax = nullptr;
    QCheckBox *chkRestrictImageSize = nullptr;
    QLineEdit *txtImageWidth = nullptr;
    QLabel *lblImageWidthDesc = nullptr;
    QLineEdit *txtImageHeight = nullptr;
    QLabel *lblImageHeightDesc = nullptr;
    QLabel *lblImageBackcolour = nullptr;
    QLabel *picImageBackcolour = nullptr;
    QPushButton *cmdImageBackcolour = nullptr;
    QGroupBox *fraAdvancedOptions = nullptr;
    uListSettings *ctlAdvanced = nullptr;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdClearZephra5Connection_Click();
    void chkEnableEmail_Click();
    void chkEmailLogin_Click();
    void chkDisplayImages_Click();
    void chkMaxNumberImages_Click();
    void chkRestrictImageSize_Click();
    void cmdImageBackcolour_Click();
    void cmdTextNormalFont_Click();
    void cmdTextHighlightFont_Click();
    void cmdEditHighlightList_Click();
    // The priorities grid: a click on a cell (the name editor or the colour chooser).
    void gridPriorities_Click(int row, int column);
    // The category and destination trees' buttons (frmDatabaseSettings_Categories.cpp): each acts on the
    // selected node of its tree and changes only the working copy.
    void cmdAddStoryCategory_Click();
    void cmdAddBulletinCategory_Click();
    void cmdAddDestination_Click();
    void cmdStoryCategoryDetails_Click();
    void cmdBulletinCategoryDetails_Click();
    void cmdEditDestination_Click();
    void cmdStoryDeleteCategory_Click();
    void cmdBulletinDeleteCategory_Click();
    void cmdDeleteDestination_Click();
    // The send-to list's buttons (frmDatabaseSettings_SendTo.cpp), on SendToList.
    void cmdAddSendTo_Click();
    void cmdEditSendTo_Click();
    void cmdDeleteSendTo_Click();
    // The close box counts as Cancel.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildCategoriesTab();
    QWidget *buildStoriesTab();
    QWidget *buildAudioTab();
    QWidget *buildBulletinsTab();
    QWidget *buildAdvancedTab();
    uListSettings *optionList(QGroupBox *frame);

    void fillPlayoutLink();
    void fillPriorities();
    void fillSendToColumns();
    void fillNormalFont();
    void fillCaptureRange();
    void fillImages();
    void fitColumns();
    void updateTree(QTreeWidget *tree, const platform::CategoryItem *root, const QString &prefix, int shape,
                    const QString &name, const QString &preparing);
    QTreeWidgetItem *AddCategoryNode(QTreeWidget *tree, QTreeWidgetItem *parentNode, const QString &prefix,
                                     const platform::CategoryItem *item);
    void webLimitChanged(QLineEdit *box);
    void hidePriorityEditor();
    void setPriorityColour(int row, std::optional<qint32> colour);
    bool failCheck(const QString &message, int tab, QWidget *focus = nullptr);

    // The three option lists (frmDatabaseSettings_Options.cpp).
    void fillTextAndAudioOptions();
    void fillAdvancedOptions();
    void readTextOptions();
    void readAudioOptions();
    void readAdvancedOptions();
    bool audioOption(const QString &key) const;

    // Category and destination editing (frmDatabaseSettings_Categories.cpp).
    struct CategoryTree;
    enum class TreeKind { Story, Bulletin, Destination };
    CategoryTree categoryTree(TreeKind kind);
    void connectCategoryEditing();
    void addCategory(const CategoryTree &members);
    void editCategory(const CategoryTree &members);
    void deleteCategory(const CategoryTree &members);
    // Sets the buttons beside the tree for node (null for none).
    void categoryNodeClick(TreeKind kind, QTreeWidgetItem *node);
    // A press on a tree's or the send-to list's viewport: selects what is under the pointer, or nothing.
    void viewportPressed(QObject *viewport, const QPoint &position);
    // The in-use count of the statement's first row; nullopt, after the error report, when it cannot be read.
    std::optional<qint32> inUseCount(const QString &statement, const QVariantList &values);

    // The send-to list (frmDatabaseSettings_SendTo.cpp).
    void connectSendToEditing();
    void selectSendToRow(int row);
    void updateSendToButtons();

    void saveEverything();
    void savePriorities();
    void readFontBack(uWebBrowser *sample, FontStyle *font);

    cNewsDBSettings *m_settings = nullptr;
    QString m_basePath;
    bool m_cancelled = false;
    std::unique_ptr<platform::CategoryItem> WorkingStoryCategories;
    std::unique_ptr<platform::CategoryItem> WorkingAudioCategories;
    std::unique_ptr<platform::CategoryItem> WorkingBulletinCategories;
    std::unique_ptr<platform::CategoryItem> WorkingDestinations;
    // The priorities as the grid edits them: row i stands for the priority numbered i.
    std::unique_ptr<platform::CategoryItem> WorkingPriorities;
    // The colour of each grid row's colour cell (index 1 to 9), unset while the cell has none.
    std::array<std::optional<qint32>, 10> m_priorityColours;
    std::vector<std::shared_ptr<cSendTo>> SendToList;
    QString HighlightWordList;
    FontStyle HighlightFontStyle;
    qint32 ChosenImageBackColour = 0;
    ImageList imgSmall;
    QLabel *picColourRenderer = nullptr;
    bool m_loadingPriorityEntry = false;
};
