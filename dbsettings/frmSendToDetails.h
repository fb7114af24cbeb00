#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class AudioFormatClass;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class cSendTo;

// The editor of one send-to location: its name, the kind of item and file it exports, the audio format
// of exported audio files, and the folder and file name they go to. It changes the location in memory
// only (and may make the folder it names); the settings window saves the locations.
class frmSendToDetails : public QDialog
{
    Q_OBJECT

public:
    explicit frmSendToDetails(QWidget *parent = nullptr);
    ~frmSendToDetails() override;

    // Shows the editor modally on sendTo, owned by ParentForm; basePath is the folder that holds
    // "CMSPublish.ini". DestinationMode is not used. True after OK, with the values written into sendTo;
    // false, sendTo unchanged, after Cancel, the close box or for no sendTo. The editor is hidden, not
    // destroyed, when it returns.
    bool DisplaySendTo(cSendTo *sendTo, QWidget *ParentForm, bool DestinationMode, const QString &basePath);

    bool Cancelled() const { return m_cancelled; }
    // The machine-wide registry value that names the program "CMSPublish.ini" is opened with; without it
    // the desktop's own handler for the file opens it.
    static QString EditorKey();
    static QString EditorValueName();

    QTabWidget *tbsDetails = nullptr;
    QLabel *lblNameDesc = nullptr;
    QLineEdit *txtDescription = nullptr;
    QLabel *lblTypeDesc = nullptr;
    QComboBox *comboItemType = nullptr;
    QLabel *lblFileTypeDesc = nullptr;
    QComboBox *comboFileType = nullptr;
    QLabel *lblAudioFormatDesc = nullptr;
    QLabel *lblAudioFormat = nullptr;
    QPushButton *cmdSelectAudioFormat = nullptr;
    QGroupBox *fraFilename = nullptr;
    QLabel *lblFilePathDesc = nullptr;
    QLineEdit *txtFilePath = nullptr;
    QPushButton *cmdBrowseFilePath = nullptr;
    QLabel *lblFileNameDesc = nullptr;
    QLabel *lblFilenamePrefixDesc = nullptr;
    QLineEdit *txtFilenamePrefix = nullptr;
    QLabel *lblMusicFilenameFormat = nullptr;
    QComboBox *comboFilenameFormat = nullptr;
    QLabel *lblFileNameSuffixDesc = nullptr;
    QLineEdit *txtFilenameSuffix = nullptr;
    QLabel *lblSampleFilenameDesc = nullptr;
    QLineEdit *txtSampleFilename = nullptr;
    QGroupBox *fraCustomCMS = nullptr;
    QLabel *lblCustomCMSCaption = nullptr;
    QPushButton *cmdOpenCMSPublishIniFile = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdSelectAudioFormat_Click();
    void cmdBrowseFilePath_Click();
    void cmdOpenCMSPublishIniFile_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void comboItemType_Change();
    void comboFileType_Change();
    void UpdateSampleFilename();
    // The item data of a combo's selected entry; nullopt when none is selected.
    static std::optional<int> selectedData(const QComboBox *combo);

    QString m_basePath;
    std::unique_ptr<AudioFormatClass> m_audioFormat;
    // The item type comboFileType was last filled for.
    std::optional<int> m_fileTypesFor;
    bool m_cancelled = false;
};
