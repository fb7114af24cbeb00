#pragma once

#include "audio/AudioFormatClass.h"

#include <QDialog>
#include <QString>

#include <memory>

class cNewsDB;
class cSourceConfig;
class cTextField;
class ImageList;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class uComboImageBox;
class uHoverButton;
class uListSettings;

// The modal dialog in which an operator edits the whole configuration of one capture source: its general
// settings, text and audio capture, field and removal rules, priority codes and category keyword rules.
// The opener makes it (which fills its lists), calls LoadDetails, shows it modally, reads Cancelled and
// deletes it. OK, Cancel and the close box end the modal display by hiding the window.
class frmSourceConfiguration : public QDialog
{
    Q_OBJECT

public:
    // database: the capture program's news database object; null when there is none (the category
    // pickers, the priorities and the category tree then stay empty).
    explicit frmSourceConfiguration(cNewsDB *database, QWidget *parent = nullptr);
    ~frmSourceConfiguration() override;

    // Fills the dialog from the configuration file; false, touching nothing, for an empty name. A missing
    // file or one of another version still fills it, from the defaults.
    bool LoadDetails(const QString &Filename);
    // Keeps the edited flag and enables OK.
    void BeenEdited(bool editType);
    bool Edited() const { return m_edited; }
    // False after a save; True when the operator left without one, by Cancel or by the close box alike.
    bool Cancelled() const { return m_cancelled; }
    QString ConfigFilename() const { return m_configFilename; }
    cSourceConfig *SourceConfig() const { return m_sourceConfig.get(); }
    const AudioFormatClass &WorkingAudioFormat() const { return m_workingAudioFormat; }

    // The window and its pages.
    QTabWidget *tbsOptions = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    // General
    QLineEdit *txtSourceName = nullptr;
    QLabel *lblFullNewsConfig = nullptr;
    QGroupBox *fraOptions = nullptr;
    uListSettings *listOptions = nullptr;
    // Categories
    uComboImageBox *comboDefaultCategory = nullptr;
    QTreeWidget *tvwCats = nullptr;
    QTreeWidget *lvwCategoryCodes = nullptr;
    uHoverButton *cmdAddCatKeyword = nullptr;
    uHoverButton *cmdEditCatKeyword = nullptr;
    uHoverButton *cmdRemoveCatKeyword = nullptr;
    // Priorities
    QWidget *picPriorities = nullptr;
    QTableWidget *gridPriorities = nullptr;
    QLineEdit *txtPriorityEntry = nullptr;
    QComboBox *comboTextCheckStoryTitleForPriority = nullptr;
    QComboBox *comboDefaultPriority = nullptr;
    // Text
    QWidget *picTextCapture = nullptr;
    QTabWidget *tbsTextCapture = nullptr;
    QFrame *pnlSourceTypeDesc = nullptr;
    QComboBox *comboTextSourceType = nullptr;
    QWidget *picFiles = nullptr;
    QWidget *picSerial = nullptr;
    QWidget *picEmail = nullptr;
    QGroupBox *fraScanIndexFile = nullptr;
    QLineEdit *txtStoryIndexFileName = nullptr;
    QPushButton *cmdStorySelectIndexFile = nullptr;
    QLineEdit *txtStoryIndexFileNameSearchPrefix = nullptr;
    QLineEdit *txtStoryIndexFileNameSearchSuffix = nullptr;
    QLineEdit *txtmodStoryIndexStoryFileNamePrefix = nullptr;
    QLineEdit *txtmodStoryIndexStoryFileNameSuffix = nullptr;
    QComboBox *comboScanIndexStoryOrder = nullptr;
    QCheckBox *chkIndexFileLinkedAudio = nullptr;
    QLineEdit *txtIndexFileLinkedAudioExtension = nullptr;
    QGroupBox *fraScanPath = nullptr;
    QLabel *lblStoryPath = nullptr;
    QLineEdit *txtStoryPath = nullptr;
    QPushButton *cmdStoryPathSelect = nullptr;
    QLabel *lblFTPUserNameDesc = nullptr;
    QLineEdit *txtFTPUsername = nullptr;
    QLabel *lblFTPPasswordDesc = nullptr;
    QLineEdit *txtFTPPassword = nullptr;
    QCheckBox *chkFTPPassiveMode = nullptr;
    QLineEdit *txtStoryPathScanFileNamePrefix = nullptr;
    QLineEdit *txtStoryPathScanFileNameSuffix = nullptr;
    QCheckBox *chkScanPathDeleteAfterImport = nullptr;
    QCheckBox *chkScanPathLinkedAudio = nullptr;
    QLineEdit *txtScanPathLinkedAudioExtension = nullptr;
    QGroupBox *fraFileExclusions = nullptr;
    QPushButton *cmdExcludeFolders = nullptr;
    QPushButton *cmdIncludeFolders = nullptr;
    QGroupBox *fraFilesOptions = nullptr;
    QLineEdit *txtScanInterval = nullptr;
    QGroupBox *fraSerial = nullptr;
    QLineEdit *txtComPortSettings = nullptr;
    QComboBox *ComboHandshake = nullptr;
    QLineEdit *txtSerialStoryPrefix = nullptr;
    QLineEdit *txtSerialStorySuffix = nullptr;
    QLabel *lblMarkerNote = nullptr;         // how control characters are written in the two markers
    QLabel *lblNetworkFeedNote = nullptr;    // that a network wire is this type, with a host:port port
    QGroupBox *fraEmailOptions = nullptr;
    QLineEdit *txtEmailServer = nullptr;
    QLineEdit *txtEmailUsername = nullptr;
    QLineEdit *txtEmailPassword = nullptr;
    QCheckBox *chkEmailAttachedAudio = nullptr;
    QLineEdit *txtEmailAttachedAudio = nullptr;
    QGroupBox *fraEmailOtherOptions = nullptr;
    QLineEdit *txtEmailCheckInterval = nullptr;
    QComboBox *comboTextFormat = nullptr;
    QWidget *picTextFormatPlain = nullptr;
    QTableWidget *gridTextCapture = nullptr;
    QLineEdit *txtTextCapture = nullptr;
    QWidget *picTextFormatNewsML = nullptr;
    QGroupBox *frameTextOptions = nullptr;
    QLineEdit *txtDiscardChars = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLineEdit *txtTextStoryTitlePrefix = nullptr;
    QLineEdit *txtAuthorPrefix = nullptr;
    QLineEdit *txtDefaultCut = nullptr;
    QCheckBox *chkForceNormalFont = nullptr;
    // Audio
    QFrame *pnlAudioSourceType = nullptr;
    QComboBox *comboAudioSourceType = nullptr;
    QGroupBox *fraAudioDirectory = nullptr;
    QLabel *lblAudioScanPathDesc = nullptr;
    QLabel *lblAudioLinkedServerDesc = nullptr;
    QLineEdit *txtAudioScanPath = nullptr;
    QPushButton *cmdSelectAudioPath = nullptr;
    QLabel *lblAudioFTPUsernameDesc = nullptr;
    QLineEdit *txtAudioFTPUsername = nullptr;
    QLabel *lblAudioFTPPasswordDesc = nullptr;
    QLineEdit *txtAudioFTPPassword = nullptr;
    QCheckBox *chkAudioFTPPassiveMode = nullptr;
    QLabel *lblAudioFilenamePrefixDesc = nullptr;
    QLabel *lblAudioLinkedPrefixDesc = nullptr;
    QLineEdit *txtAudioFilenamePrefix = nullptr;
    QLabel *lblAudioFilenameSuffixDesc = nullptr;
    QLabel *lblAudioLinkedSuffixDesc = nullptr;
    QLineEdit *txtAudioFilenameSuffix = nullptr;
    QLineEdit *txtAudioScanInterval = nullptr;
    QGroupBox *fraAudioFileExclusions = nullptr;
    QPushButton *cmdAudioIncludeFolders = nullptr;
    QPushButton *cmdAudioExcludeFolders = nullptr;
    QGroupBox *fraAudioFormat = nullptr;
    QLabel *lblAudioFormat = nullptr;
    QPushButton *cmdSelectAudioFormat = nullptr;
    QGroupBox *fraAudioOptions = nullptr;
    uComboImageBox *comboDefaultAudioCat = nullptr;
    QCheckBox *chkNormaliseImportedAudio = nullptr;
    QLineEdit *txtNormaliseImportedAudio = nullptr;
    QLineEdit *txtAudioCartTitlePrefix = nullptr;

    // The four folder name lists ("|"-separated) while the dialog is open.
    QString StoryIncludeFolders;
    QString StoryExcludeFolders;
    QString AudioIncludeFolders;
    QString AudioExcludeFolders;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    // Layout (frmSourceConfiguration.cpp).
    QWidget *buildGeneralPage();
    QWidget *buildCategoriesPage();
    QWidget *buildPrioritiesPage();
    QWidget *buildTextPage();
    QWidget *buildTextSourcePage();
    void buildTextFilesPanel(QWidget *page);
    void buildTextSerialPanel(QWidget *page);
    void buildTextEmailPanel(QWidget *page);
    QWidget *buildTextProcessingPage();
    QWidget *buildTextOverridesPage();
    QWidget *buildAudioPage();
    void Form_Load();
    void connectFieldHandlers();
    void fitToScreen();

    // OK, Cancel and the close box (frmSourceConfiguration.cpp).
    void cmdOK_Click();
    void cmdCancel_Click();

    // The data path (frmSourceConfiguration_Data.cpp).
    bool SaveDetails();
    bool validateDetails();
    void storeDetails();
    void ShowTextFieldInGrid(int row, const cTextField *rule);
    void ReadTextFieldFromGrid(int row, cTextField *rule);
    void loadPriorities();
    int textType() const;
    int audioType() const;

    // The grid editors, the text format switch and the keyword rules (frmSourceConfiguration_Grids.cpp).
    void openGridEditor(QTableWidget *grid, QLineEdit *editor);
    void gridEditorChanged(QTableWidget *grid, QLineEdit *editor);
    bool gridEditorKey(QLineEdit *editor, int key);
    void gridEditorFocus(bool focusIn);
    void comboTextFormat_Click();
    void tvwCats_NodeClick(QTreeWidgetItem *node);
    void lvwCategoryCodes_ItemClick();
    void cmdAddCatKeyword_Click();
    void cmdEditCatKeyword_Click();
    void cmdRemoveCatKeyword_Click();
    void showEditedRule(int ruleNumber);

    // Type pages and field handlers (frmSourceConfiguration_Fields.cpp).
    void comboTextSourceType_Change();
    void comboAudioSourceType_Change();
    void showSelectedTypes();
    void titleRuleForType();
    void ftpDetection(QLineEdit *path, QCheckBox *passive, QLabel *userLabel, QLabel *passwordLabel,
                      QLineEdit *user, QLineEdit *password);
    void linkedBoxClicked(QCheckBox *check, QLineEdit *box);
    void cmdStoryPathSelect_Click();
    void cmdSelectAudioPath_Click();
    void cmdStorySelectIndexFile_Click();
    void editFolderList(QString &list, bool include);
    void cmdSelectAudioFormat_Click();
    void txtNormaliseImportedAudio_LostFocus();

    cNewsDB *m_database;
    std::unique_ptr<ImageList> m_icons;   // imgIcons: the pictures of the tree and the two pickers
    std::unique_ptr<cSourceConfig> m_sourceConfig;
    AudioFormatClass m_workingAudioFormat;
    QString m_configFilename;
    bool m_edited = false;
    bool m_cancelled = false;
    bool m_editorTag = false;   // while true, an editor's change is not written to its grid
    bool m_fitted = false;      // sized to the screen at its first showing
    bool m_titlePresetSetAside = false;   // a mailbox source emptied the new source's Title rule
};
