/*
 * Answers prompts from what a case set up beforehand. Message boxes and input boxes draw on the
 * same queue, first in, first out, so answers must be queued in the order in which the prompts
 * will come. Most choosers ask their picker and ignore the dialog callback they are given; the
 * print chooser runs it when no picker is set. Once endQuestions has set m_ended, boxes get their
 * escape answer and input boxes Cancel, with the queue left untouched, until clear resets the
 * flag.
 */
#include "ScriptedPrompter.h"

#include <QDialog>
#include <QGuiApplication>
#include <QTimer>

namespace testsupport {

using platform::PromptAnswer;

platform::PromptAnswer ScriptedPrompter::showBox(const platform::PromptRecord &box, QWidget *)
{
    // Recorded before m_ended is looked at, so boxes raised after the end of questions still
    // appear in shown().
    m_shown.append(box);
    if (m_ended)
        return platform::EscapeAnswer(box.buttons);
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return box.defaultAnswer;
}

platform::PromptAnswer ScriptedPrompter::showDialog(const platform::PromptRecord &box, QDialog &dialog, QString &entry,
                                                    const std::function<platform::PromptAnswer()> &run)
{
    // Filled in for the answerer alone; input boxes are not added to m_shown.
    platform::PromptRecord record = box;
    record.title = box.title.isEmpty() ? QGuiApplication::applicationDisplayName() : box.title;
    record.buttons = platform::PromptButtons::OkCancel;
    record.defaultAnswer = PromptAnswer::Ok;
    if (m_ended)
        return PromptAnswer::Cancel;
    // The window stays in m_open while run() blocks, which is how endQuestions, called meanwhile,
    // finds it.
    const auto show = [&] {
        m_open.append(&dialog);
        const PromptAnswer shownAnswer = run();
        m_open.removeAll(&dialog);
        return shownAnswer;
    };
    PromptAnswer answer = PromptAnswer::Ok;
    // A copy: the answerer may set another one (or none) while it answers.
    if (const InputAnswerer answerer = m_inputAnswerer)
        answer = answerer(record, entry, show);
    else if (!m_answers.isEmpty())
        answer = m_answers.takeFirst();
    // Asked again because endQuestions may have been called while the answerer ran: its Ok then
    // becomes Cancel.
    return m_ended ? PromptAnswer::Cancel : answer;
}

void ScriptedPrompter::endQuestions()
{
    // Set before the windows are closed, so that a prompt raised while they close is refused at
    // once.
    m_ended = true;
    // Innermost first: with two windows open, index 1 is rejected before index 0. Each reject is
    // posted to the event loop with the dialog as its context, so it is dropped if the dialog is
    // destroyed before then.
    for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
        if (QDialog *dialog = m_open.at(i))
            QTimer::singleShot(0, dialog, &QDialog::reject);
    }
}

QString ScriptedPrompter::chooseFolder(QWidget *owner, const QString &title, const QString &startFolder,
                                       const std::function<QString()> &)
{
    return m_folderPicker ? m_folderPicker(owner, title, startFolder) : startFolder;
}

QString ScriptedPrompter::chooseFile(QWidget *owner, platform::FileChooserMode mode, const QString &title,
                                     const QString &startPath, const QString &filter, const std::function<QString()> &)
{
    return m_filePicker ? m_filePicker(owner, mode, title, startPath, filter) : QString();
}

std::optional<QColor> ScriptedPrompter::chooseColour(QWidget *owner, const QColor &initial,
                                                     const std::function<std::optional<QColor>()> &)
{
    return m_colourPicker ? m_colourPicker(owner, initial) : std::nullopt;
}

std::optional<FontStyle> ScriptedPrompter::chooseFont(QWidget *owner, const FontStyle &initial,
                                                      const std::function<std::optional<FontStyle>()> &)
{
    return m_fontPicker ? m_fontPicker(owner, initial) : std::nullopt;
}

std::optional<platform::PrintChoice> ScriptedPrompter::choosePrint(
    QWidget *owner, const QString &title, bool selectionOffered,
    const std::function<std::optional<platform::PrintChoice>()> &dialog)
{
    return m_printPicker ? m_printPicker(owner, title, selectionOffered) : dialog();
}

bool ScriptedPrompter::chooseAudioFormat(QWidget *owner, QString &formatText, const std::function<bool(QString &)> &)
{
    return m_audioFormatPicker ? m_audioFormatPicker(owner, formatText) : false;
}

std::optional<QString> ScriptedPrompter::chooseItem(QWidget *owner, const QString &title, const QString &,
                                                    const QStringList &items, int current, bool)
{
    if (m_itemPicker)
        return m_itemPicker(owner, title, items, current);
    // An index outside the list gives an empty string, which is still an answer and not the
    // std::nullopt of a cancel.
    return items.value(current);
}

void ScriptedPrompter::queueAnswer(platform::PromptAnswer answer)
{
    m_answers.append(answer);
}

// Leaves m_open alone, as showDialog removes its own entries when run() returns.
void ScriptedPrompter::clear()
{
    m_shown.clear();
    m_answers.clear();
    m_inputAnswerer = nullptr;
    m_ended = false;
}

void ScriptedPrompter::reset()
{
    clear();
    m_folderPicker = nullptr;
    m_filePicker = nullptr;
    m_colourPicker = nullptr;
    m_fontPicker = nullptr;
    m_printPicker = nullptr;
    m_audioFormatPicker = nullptr;
    m_itemPicker = nullptr;
}

std::shared_ptr<ScriptedPrompter> sharedPrompts()
{
    // Created at the first call; prompts() refers to this same object, so what a case queues there
    // reaches every holder of the shared pointer.
    static const std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    return prompter;
}

ScriptedPrompter &prompts()
{
    return *sharedPrompts();
}

} // namespace testsupport
