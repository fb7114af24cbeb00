#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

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

// Every message box and modal question of the suite goes through this one object.
// In a GUI session it shows a QMessageBox. When scripted (always on Qt's offscreen platform, or after
// setScripted(true)) nothing is shown and nothing blocks: the next queued answer is returned, or else the
// box's default answer: the default button's (the first button, Ok, Yes, Retry or Abort, unless the caller
// names another; a position the box has no button for stays on the first).
// A queued answer is returned as queued, even one the box has no button for. Every message box asked for is
// recorded either way, with the title it shows (the application's display name when none is given), so a
// scripted session can read what was shown. Nothing here logs: the callers do. Used from the user-interface thread.
class PromptService
{
public:
    static PromptService &instance();

    PromptAnswer show(const QString &text, PromptButtons buttons = PromptButtons::Ok,
                      PromptIcon icon = PromptIcon::None, const QString &title = {}, QWidget *parent = nullptr,
                      PromptDefault defaultButton = PromptDefault::First);

    // A question in a window of the caller's own (an input box). It stays out of shown(), which holds
    // message boxes only; the input answerer sees it as box with buttons OkCancel, Ok the default, and the
    // application's display name when box has no title.
    // Scripted, it is not shown: the input answerer answers it when one is set (and may change entry),
    // else the next queued answer, else Ok with entry as it came (the default text). Otherwise run shows dialog and
    // returns its answer. Cancel whenever questions were ended (endQuestions) before or meanwhile.
    PromptAnswer showDialog(const PromptRecord &box, QDialog &dialog, QString &entry,
                            const std::function<PromptAnswer()> &run);
    // How scripted input boxes are answered while set (a script standing in for the person typing): by
    // itself (setting entry), or by calling show, which shows the real window and returns its answer.
    using InputAnswerer = std::function<PromptAnswer(const PromptRecord &box, QString &entry,
                                                     const std::function<PromptAnswer()> &show)>;
    void setInputAnswerer(InputAnswerer answerer);

    // A close request from the system: the boxes being shown end as their close box ends them (Cancel,
    // or the only answer a box has), and every later box answers so at once, without being shown.
    void endQuestions();
    bool questionsEnded() const { return m_ended; }

    void setScripted(bool scripted);
    bool isScripted() const;
    void queueAnswer(PromptAnswer answer);
    QList<PromptRecord> shown() const;
    void clear();   // forgets recorded boxes, queued answers, the input answerer and ended questions

private:
    PromptService() = default;
    bool m_scripted = false;
    bool m_ended = false;
    QList<PromptAnswer> m_answers;
    QList<PromptRecord> m_shown;
    InputAnswerer m_inputAnswerer;
    QList<QPointer<QDialog>> m_open;   // the boxes being shown, innermost last
};

} // namespace platform
