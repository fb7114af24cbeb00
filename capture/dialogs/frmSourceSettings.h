#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AudioInputDevices;
class cNewsDB;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The settings of one capture source slot, its slot file: the source configuration file that the slot
// runs, the incoming and bounce ports, the sound card to record from and the cart range that captured
// audio goes into. The source window makes it, calls LoadSettings with the slot file, shows it modally
// and reads Cancelled; OK, Cancel and the close box end the modal display by hiding the window.
class frmSourceSettings : public QDialog
{
    Q_OBJECT

public:
    // database: the program's news database object, handed on to the source configuration window (may be
    // null). devices: the sound input devices to list; null for the system's.
    explicit frmSourceSettings(cNewsDB *database, QWidget *parent = nullptr, const AudioInputDevices *devices = nullptr);
    ~frmSourceSettings() override;

    // Fills the dialog from the slot file (its folder is made when missing); False, filling nothing, for an
    // empty path.
    bool LoadSettings(const QString &slotFile);
    // Keeps the edited flag; OK is enabled exactly when it is set.
    void BeenEdited(bool editType);
    bool Edited() const { return m_edited; }
    // False after a save; True when the dialog was left without one.
    bool Cancelled() const { return m_cancelled; }

    // The value a port box stands for in the slot file: empty when the key is to be removed. A port typed
    // as "COMn" (or "COM n") is stored as its number n, the way a list entry is.
    static QString PortValue(const QString &boxText);
    // What a port value opens, as the port box shows it beside itself: the device of a serial port
    // ("COM 3 opens /dev/ttyS2"), the peer of a network port, "" for none; nullopt when the value is no
    // device path, COM number or host:port.
    static std::optional<QString> PortMeaning(const QString &portValue);

    // A serial port of the machine as the port boxes list it.
    struct SerialPortEntry
    {
        QString device;        // "/dev/ttyUSB0"
        QString description;   // "FT232R USB UART"; may be empty
    };
    // The machine's serial ports as Qt finds them (QSerialPortInfo).
    static QList<SerialPortEntry> MachineSerialPorts();
    // Where the port boxes' list comes from; empty: MachineSerialPorts.
    using SerialPortLister = std::function<QList<SerialPortEntry>()>;
    static void SetSerialPortLister(SerialPortLister lister);

    QLabel *lblVeskoName = nullptr;
    QLineEdit *txtNewsConfigFile = nullptr;
    QPushButton *cmdSelectConfigFile = nullptr;
    QPushButton *cmdDetails = nullptr;
    QGroupBox *frmWireFeedEnabled = nullptr;
    QLabel *lblComPort = nullptr;
    QComboBox *comboPortAddress = nullptr;
    QLabel *lblBounceComPort = nullptr;
    QComboBox *comboBouncePortAddress = nullptr;
    QLabel *lblPortNote = nullptr;
    // What each port box's value opens, or why it is no port.
    QLabel *lblPortMeaning = nullptr;
    QLabel *lblBouncePortMeaning = nullptr;
    QLabel *lblSoundCard = nullptr;
    QComboBox *comboSoundCards = nullptr;
    QGroupBox *fraAudioCaptureRange = nullptr;
    QLineEdit *txtCaptureCartStart = nullptr;
    QPushButton *cmdAutoCaptStart = nullptr;
    QLineEdit *txtCaptureCartEnd = nullptr;
    QPushButton *cmdAutoCaptEnd = nullptr;
    QLineEdit *txtClearCartCount = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void buildWindow();
    void fillSoundCards(int soundCard);
    void showPort(QComboBox *combo, const QString &value);
    void fillSerialPorts();
    QString portValueOf(const QComboBox *combo) const;
    void showPortMeaning(const QComboBox *combo, QLabel *label);
    QString chooserStart() const;
    // Makes a configuration file that does not exist yet from the reader's own defaults; False (and
    // reported) when it cannot be written.
    bool makeNewConfiguration(const QString &file);
    void refreshSummary();
    bool SaveSettings();
    void cmdSelectConfigFile_Click();
    void browseCart(QLineEdit *box);
    void cmdDetails_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    // The save question of Cancel and the close box: True when the window may go (Cancelled is then set).
    bool askToLeave();

    cNewsDB *m_database;
    const AudioInputDevices *m_devices;
    QString m_slotFile;
    bool m_edited = false;
    bool m_cancelled = false;
};
