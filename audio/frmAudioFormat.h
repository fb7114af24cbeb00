#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class AudioFormatClass;
class QComboBox;
class QLabel;
class QPushButton;

// The recording format chooser of AudioFormatClass: the kind of file, its sample rate, channels and
// either the sample size (PCM WAVE) or the encoder's bit rate. It edits its own copy; the caller's
// format changes only through ChooseAudioFormat after OK.
class frmAudioFormat : public QDialog
{
    Q_OBJECT

public:
    explicit frmAudioFormat(QWidget *parent = nullptr);

    void LoadFormat(const AudioFormatClass &format);
    // The values as the controls hold them, over format (fields the chooser does not show are kept).
    void StoreFormat(AudioFormatClass &format) const;

    QComboBox *comboType = nullptr;
    QComboBox *comboRate = nullptr;
    QComboBox *comboChannels = nullptr;
    QComboBox *comboBits = nullptr;
    QComboBox *comboBitRate = nullptr;
    QLabel *lblDescription = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void typeChanged();
    void updateDescription();

    QString m_loadedText;   // the format loaded, for the fields the controls do not show
};

// Lets the user choose a recording format, starting from format; true (format changed) after OK, false
// (format unchanged) after Cancel; asked through the prompter (platform::Prompter).
bool ChooseAudioFormat(QWidget *owner, AudioFormatClass &format);
