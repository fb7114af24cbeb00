#pragma once

// The prompter every test program runs with (the test main sets it): it shows nothing and never blocks. A
// message box takes the next queued answer, else its default button's; an input box is answered by the
// input answerer when one is set (which may show the real window), else by the next queued answer, else Ok
// with its default text; each chooser by the picker a case set, else as a person who confirms what the
// chooser opened on (a folder: the one it starts in, an item: the one preselected) or cancels (a file, a
// colour, a font, a print, an audio format). A queued answer is returned as queued, even one the box has no button for. Every message
// box is recorded with the title it shows, so a case can read what was shown.

#include "platform/prompt/iPrompter.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace testsupport {

class ScriptedPrompter : public platform::iPrompter
{
public:
    platform::PromptAnswer showBox(const platform::PromptRecord &box, QWidget *parent) override;
    platform::PromptAnswer showDialog(const platform::PromptRecord &box, QDialog &dialog, QString &entry,
                                      const std::function<platform::PromptAnswer()> &run) override;
    void endQuestions() override;
    bool questionsEnded() const override { return m_ended; }

    QString chooseFolder(QWidget *owner, const QString &title, const QString &startFolder,
                         const std::function<QString()> &dialog) override;
    QString chooseFile(QWidget *owner, platform::FileChooserMode mode, const QString &title, const QString &startPath,
                       const QString &filter, const std::function<QString()> &dialog) override;
    std::optional<QColor> chooseColour(QWidget *owner, const QColor &initial,
                                       const std::function<std::optional<QColor>()> &dialog) override;
    std::optional<FontStyle> chooseFont(QWidget *owner, const FontStyle &initial,
                                        const std::function<std::optional<FontStyle>()> &dialog) override;
    std::optional<platform::PrintChoice> choosePrint(
        QWidget *owner, const QString &title, bool selectionOffered,
        const std::function<std::optional<platform::PrintChoice>()> &dialog) override;
    bool chooseAudioFormat(QWidget *owner, QString &formatText,
                           const std::function<bool(QString &formatText)> &dialog) override;
    std::optional<QString> chooseItem(QWidget *owner, const QString &title, const QString &label,
                                      const QStringList &items, int current, bool editable) override;

    void queueAnswer(platform::PromptAnswer answer);
    QList<platform::PromptRecord> shown() const { return m_shown; }

    // How input boxes are answered while set (a script standing in for the person typing): by itself
    // (setting entry), or by calling show, which shows the real window and returns its answer.
    using InputAnswerer = std::function<platform::PromptAnswer(const platform::PromptRecord &box, QString &entry,
                                                               const std::function<platform::PromptAnswer()> &show)>;
    void setInputAnswerer(InputAnswerer answerer) { m_inputAnswerer = std::move(answerer); }

    // The answers of the choosers while set; an empty function puts the default answer back.
    using FolderPicker = std::function<QString(QWidget *owner, const QString &title, const QString &startFolder)>;
    using FilePicker = std::function<QString(QWidget *owner, platform::FileChooserMode mode, const QString &title,
                                             const QString &startPath, const QString &filter)>;
    using ColourPicker = std::function<std::optional<QColor>(QWidget *owner, const QColor &initial)>;
    using FontPicker = std::function<std::optional<FontStyle>(QWidget *owner, const FontStyle &initial)>;
    // No answer: the print dialog as an input box (the input answerer may show it), else cancelled.
    using PrintPicker = std::function<std::optional<platform::PrintChoice>(QWidget *owner, const QString &title,
                                                                           bool selectionOffered)>;
    // On the stored text form of the format; true, with formatText changed, for a confirmed choice.
    using AudioFormatPicker = std::function<bool(QWidget *owner, QString &formatText)>;
    // One of items (current the one the chooser opens on); no answer for a cancel.
    using ItemPicker = std::function<std::optional<QString>(QWidget *owner, const QString &title,
                                                            const QStringList &items, int current)>;
    void setFolderPicker(FolderPicker picker) { m_folderPicker = std::move(picker); }
    void setFilePicker(FilePicker picker) { m_filePicker = std::move(picker); }
    void setColourPicker(ColourPicker picker) { m_colourPicker = std::move(picker); }
    void setFontPicker(FontPicker picker) { m_fontPicker = std::move(picker); }
    void setPrintPicker(PrintPicker picker) { m_printPicker = std::move(picker); }
    void setAudioFormatPicker(AudioFormatPicker picker) { m_audioFormatPicker = std::move(picker); }
    void setItemPicker(ItemPicker picker) { m_itemPicker = std::move(picker); }

    // Forgets recorded boxes, queued answers, the input answerer and ended questions; the pickers stay.
    void clear();
    // A clear, and the pickers go too: what the test main does before and after each case.
    void reset();

private:
    bool m_ended = false;
    QList<platform::PromptAnswer> m_answers;
    QList<platform::PromptRecord> m_shown;
    InputAnswerer m_inputAnswerer;
    FolderPicker m_folderPicker;
    FilePicker m_filePicker;
    ColourPicker m_colourPicker;
    FontPicker m_fontPicker;
    PrintPicker m_printPicker;
    AudioFormatPicker m_audioFormatPicker;
    ItemPicker m_itemPicker;
    QList<QPointer<QDialog>> m_open;   // the real windows an answerer is showing, innermost last
};

// The prompter the test main set for the process.
ScriptedPrompter &prompts();
std::shared_ptr<ScriptedPrompter> sharedPrompts();

} // namespace testsupport
