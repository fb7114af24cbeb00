/*
 * Shows message boxes and callers' dialogs, or answers them without a window when scripted, on the
 * offscreen platform or without a widget application. show() builds and keeps a record, then takes
 * a queued answer, the default answer or the one given in ask(); showDialog() may also hand over
 * to the input answerer. Both list the live box in m_open, which endQuestions() walks to close
 * what is up; from then on m_ended makes each question give its escape or Cancel answer until
 * clear() resets it.
 */
#include "PromptService.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace platform {

namespace {

struct ButtonSet
{
    QList<PromptAnswer> answers;   // in the order the box shows them
    PromptAnswer escape;           // what closing the box or Esc gives
};

ButtonSet buttonSet(PromptButtons buttons)
{
    using A = PromptAnswer;
    switch (buttons) {
    case PromptButtons::Ok: return {{A::Ok}, A::Ok};
    case PromptButtons::OkCancel: return {{A::Ok, A::Cancel}, A::Cancel};
    case PromptButtons::YesNo: return {{A::Yes, A::No}, A::No};
    case PromptButtons::YesNoCancel: return {{A::Yes, A::No, A::Cancel}, A::Cancel};
    case PromptButtons::RetryCancel: return {{A::Retry, A::Cancel}, A::Cancel};
    case PromptButtons::AbortRetryIgnore: return {{A::Abort, A::Retry, A::Ignore}, A::Abort};
    }
    return {{A::Ok}, A::Ok};
}

QMessageBox::StandardButton standardButton(PromptAnswer answer)
{
    switch (answer) {
    case PromptAnswer::Ok: return QMessageBox::Ok;
    case PromptAnswer::Cancel: return QMessageBox::Cancel;
    case PromptAnswer::Yes: return QMessageBox::Yes;
    case PromptAnswer::No: return QMessageBox::No;
    case PromptAnswer::Retry: return QMessageBox::Retry;
    case PromptAnswer::Abort: return QMessageBox::Abort;
    case PromptAnswer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon messageIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::None: return QMessageBox::NoIcon;
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Exclamation: return QMessageBox::Warning;
    case PromptIcon::Critical: return QMessageBox::Critical;
    case PromptIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

PromptAnswer defaultAnswerOf(const ButtonSet &set, PromptDefault defaultButton)
{
    // Turns the position into an index, falling back to the first button when the box has too few:
    // Third on YesNo is index 2 of 2 answers, so Yes.
    const int position = defaultButton == PromptDefault::Third ? 2 : defaultButton == PromptDefault::Second ? 1 : 0;
    return position < set.answers.size() ? set.answers.at(position) : set.answers.first();
}

bool onOffscreenPlatform()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

PromptAnswer ask(const PromptRecord &box, QWidget *parent, QList<QPointer<QDialog>> &open)
{
    const ButtonSet set = buttonSet(box.buttons);
    QMessageBox message(messageIcon(box.icon), box.title, box.text, QMessageBox::NoButton, parent);
    QHash<QAbstractButton *, PromptAnswer> answers;
    // The map turns the clicked button back into a PromptAnswer; its keys have the type that
    // clickedButton() returns.
    for (PromptAnswer answer : set.answers)
        answers.insert(static_cast<QAbstractButton *>(message.addButton(standardButton(answer))), answer);
    message.setDefaultButton(standardButton(box.defaultAnswer));
    message.setEscapeButton(standardButton(set.escape));
    // Listed only while exec() runs its nested event loop, so that endQuestions() called from
    // within it can reach this local box.
    open.append(&message);
    message.exec();
    open.removeAll(&message);
    // A box ended by reject() may have no clicked button; the lookup then gives the escape answer.
    return answers.value(message.clickedButton(), set.escape);
}

} // namespace

PromptAnswer PromptService::showDialog(const PromptRecord &box, QDialog &dialog, QString &entry,
                                       const std::function<PromptAnswer()> &run)
{
    PromptRecord record = box;
    record.title = box.title.isEmpty() ? QGuiApplication::applicationDisplayName() : box.title;
    record.buttons = PromptButtons::OkCancel;
    record.defaultAnswer = PromptAnswer::Ok;
    if (m_ended)
        return PromptAnswer::Cancel;
    // Passed to the answerer too, which decides whether the dialog is really shown; only a shown
    // dialog enters m_open.
    const auto show = [&] {
        m_open.append(&dialog);
        const PromptAnswer shownAnswer = run();
        m_open.removeAll(&dialog);
        return shownAnswer;
    };
    PromptAnswer answer = PromptAnswer::Ok;
    // The answerer comes before the queue, and while it is set no queued answer is used up here.
    // With neither, the answer is Ok and entry keeps its text.
    if (isScripted() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // A copy: the answerer may set another one (or none) while it answers.
        if (const InputAnswerer answerer = m_inputAnswerer)
            answer = answerer(record, entry, show);
        else if (!m_answers.isEmpty())
            answer = m_answers.takeFirst();
    } else {
        answer = show();
    }
    // Checked again because questions may end while the dialog or the answerer runs, and an Ok
    // given meanwhile must not count.
    return m_ended ? PromptAnswer::Cancel : answer;
}

void PromptService::setInputAnswerer(InputAnswerer answerer)
{
    m_inputAnswerer = std::move(answerer);
}

void PromptService::endQuestions()
{
    m_ended = true;
    // Ended from the event loop the box runs, so that a box still coming up (the request came while it
    // was being shown) ends all the same.
    for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
        // The QPointer is null once its dialog is gone, and the dialog as the timer's context
        // drops the call if it is destroyed first.
        if (QDialog *dialog = m_open.at(i))
            QTimer::singleShot(0, dialog, &QDialog::reject);
    }
}

PromptService &PromptService::instance()
{
    static PromptService service;
    return service;
}

PromptAnswer PromptService::show(const QString &text, PromptButtons buttons, PromptIcon icon, const QString &title,
                                 QWidget *parent, PromptDefault defaultButton)
{
    PromptRecord box;
    box.title = title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
    box.text = text;
    box.icon = icon;
    box.buttons = buttons;
    box.defaultAnswer = defaultAnswerOf(buttonSet(buttons), defaultButton);
    // Recorded before the checks below, so shown() also lists boxes answered without a window.
    m_shown.append(box);
    if (m_ended)
        return buttonSet(buttons).escape;

    // Without a widget application (a console program) there is nothing to show a box on, so it answers
    // as a scripted box does rather than fail.
    if (isScripted() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Answers are used first in, first out, and are not matched to the box's buttons: a queued
        // Yes is returned even for an Ok box.
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return box.defaultAnswer;
    }
    const PromptAnswer answer = ask(box, parent, m_open);
    return m_ended ? buttonSet(buttons).escape : answer;
}

void PromptService::setScripted(bool scripted)
{
    m_scripted = scripted;
}

bool PromptService::isScripted() const
{
    return m_scripted || onOffscreenPlatform();
}

void PromptService::queueAnswer(PromptAnswer answer)
{
    m_answers.append(answer);
}

QList<PromptRecord> PromptService::shown() const
{
    return m_shown;
}

void PromptService::clear()
{
    // The scripted setting is left as it is, so a scripted run stays without windows.
    m_shown.clear();
    m_answers.clear();
    m_inputAnswerer = nullptr;
    m_ended = false;
}

} // namespace platform
