#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "platform/font/FontStyle.h"

class QDialog;
class QWidget;

namespace platform {

enum class PromptIcon { None, Information, Exclamation, Critical, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };
// Which button of the box is the default (what Enter presses), counted as the box shows them: style 292,
// Yes and No with No the default, is PromptButtons::YesNo with PromptDefault::Second.
enum class PromptDefault { First, Second, Third };

struct PromptRecord
{
    QString title;
    QString text;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    PromptAnswer defaultAnswer = PromptAnswer::Ok;   // the answer of the default button
};

// The box a message is shown in: its title (the application's display name when none is given), and the
// answer of its default button (the first, Ok, Yes, Retry or Abort, unless the caller names another; a
// position the box has no button for stays on the first).
PromptRecord MessageBoxRecord(const QString &text, PromptButtons buttons, PromptIcon icon, const QString &title,
                              PromptDefault defaultButton);
// The answers of a box's buttons, in the order the box shows them.
QList<PromptAnswer> ButtonAnswers(PromptButtons buttons);
// What closing a box with these buttons answers (its close box, or Esc): Cancel, No, Abort, or the only one.
PromptAnswer EscapeAnswer(PromptButtons buttons);

// Name: an existing file or the name of a new one, which the caller makes; nothing is replaced, so the
// chooser asks nothing about an existing file.
enum class FileChooserMode { Open, Save, Name };

// The print dialog's answer: whether only the selection is printed, and a PDF file to print into in place
// of the printer (empty: the printer as it stands). No answer means cancelled.
struct PrintChoice
{
    bool selectionOnly = false;
    QString outputFile;
};

// How the program asks the person: every message box, question, input box and chooser of the suite goes
// through the one prompter that the program's window layer set (SetPrompter). The choosers' windows
// belong to the layers that use them, so each caller hands its own window as dialog: the prompter shows it
// or answers in its place. Nothing here logs: the callers do. Used from the user-interface thread.
class iPrompter
{
public:
    virtual ~iPrompter() = default;

    // A message box (MessageBoxRecord) and the answer given.
    PromptAnswer show(const QString &text, PromptButtons buttons = PromptButtons::Ok,
                      PromptIcon icon = PromptIcon::None, const QString &title = {}, QWidget *parent = nullptr,
                      PromptDefault defaultButton = PromptDefault::First);
    virtual PromptAnswer showBox(const PromptRecord &box, QWidget *parent) = 0;

    // A question in a window of the caller's own (an input box), described by box with buttons OkCancel, Ok
    // the default, and the application's display name when box has no title; entry holds the default text
    // and takes the typed one. run shows dialog and returns its answer. Cancel whenever questions were ended
    // (endQuestions) before or meanwhile.
    virtual PromptAnswer showDialog(const PromptRecord &box, QDialog &dialog, QString &entry,
                                    const std::function<PromptAnswer()> &run) = 0;

    // A close request from the system: the boxes being shown end as their close box ends them (Cancel,
    // or the only answer a box has), and every later box answers so at once, without being shown.
    virtual void endQuestions() = 0;
    virtual bool questionsEnded() const = 0;

    // The choosers, each with the window that lets the person choose. A folder: the one chosen (or typed)
    // from startFolder, "" when cancelled.
    virtual QString chooseFolder(QWidget *owner, const QString &title, const QString &startFolder,
                                 const std::function<QString()> &dialog) = 0;
    // A file in mode from startPath, filter in the chooser's own form; "" when cancelled.
    virtual QString chooseFile(QWidget *owner, FileChooserMode mode, const QString &title, const QString &startPath,
                               const QString &filter, const std::function<QString()> &dialog) = 0;
    // A colour from initial; nothing when cancelled.
    virtual std::optional<QColor> chooseColour(QWidget *owner, const QColor &initial,
                                               const std::function<std::optional<QColor>()> &dialog) = 0;
    // A font with its text colour from initial; nothing when cancelled.
    virtual std::optional<FontStyle> chooseFont(QWidget *owner, const FontStyle &initial,
                                                const std::function<std::optional<FontStyle>()> &dialog) = 0;
    // How to print (the selection offered or not); nothing when cancelled.
    virtual std::optional<PrintChoice> choosePrint(QWidget *owner, const QString &title, bool selectionOffered,
                                                   const std::function<std::optional<PrintChoice>()> &dialog) = 0;
    // An audio format, on the stored text form of a format (the audio classes live above this layer): true,
    // with formatText changed, when the person confirmed.
    virtual bool chooseAudioFormat(QWidget *owner, QString &formatText,
                                   const std::function<bool(QString &formatText)> &dialog) = 0;
    // One of items (a database, a capture profile), current preselected; nothing when cancelled.
    virtual std::optional<QString> chooseItem(QWidget *owner, const QString &title, const QString &label,
                                              const QStringList &items, int current, bool editable) = 0;
};

// Hands the process the prompter its window layer made; null puts the dialogs back (DialogPrompter).
// Kept in the one shared platform library, so that every library of a process, each with its own copy of
// the common helpers, asks the same prompter.
void SetPrompter(std::shared_ptr<iPrompter> prompter);
// The prompter set last, or the dialogs when none was set.
iPrompter &Prompter();

} // namespace platform
