#include "platform/prompt/DialogPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QWindow>

namespace platform {

namespace {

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

bool widgetApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// While a box is up, a key answers it only once the box has seen it pressed: a key already held when
// the box came (a person typing in another window, a key held down) repeats into whatever has the focus,
// and would answer a box before anyone saw it. A held key's repeats come as presses marked as repeats,
// or as releases each followed by a press of the same moment, which the window system may leave unmarked.
class FreshKeysOnly : public QObject
{
public:
    explicit FreshKeysOnly(QWidget &box) : m_box(box) { qApp->installEventFilter(this); }
    ~FreshKeysOnly() override { qApp->removeEventFilter(this); }
    FreshKeysOnly(const FreshKeysOnly &) = delete;
    FreshKeysOnly &operator=(const FreshKeysOnly &) = delete;

    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) || !inBox(receiver))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const int code = key->key();
        if (m_pressed.contains(code)) {
            if (type == QEvent::KeyRelease && !key->isAutoRepeat())
                m_pressed.remove(code);
            return false;
        }
        if (type == QEvent::KeyRelease) {
            m_heldReleasedAt.insert(code, key->timestamp());
            return true;
        }
        const auto released = m_heldReleasedAt.constFind(code);
        if (key->isAutoRepeat() || (released != m_heldReleasedAt.cend() && *released == key->timestamp()))
            return true;
        if (type == QEvent::KeyPress)
            m_pressed.insert(code);
        return false;
    }

private:
    bool inBox(QObject *receiver) const
    {
        if (auto *widget = qobject_cast<QWidget *>(receiver))
            return widget->window() == &m_box;
        return receiver == m_box.windowHandle();
    }

    QWidget &m_box;
    QSet<int> m_pressed;                    // keys pressed while the box was up, until released
    QHash<int, quint64> m_heldReleasedAt;   // when a key held from before was last let go of
};

// The window a box stands over: the caller's, when a person can see it (shown, exposed on the screen, not
// minimised); otherwise none, and the box stands alone in the middle of the screen. A box over a window
// not shown yet (the main window while the program starts) would wait where nobody sees it.
QWidget *visibleOwner(QWidget *parent)
{
    QWidget *window = parent ? parent->window() : nullptr;
    if (!window || !window->isVisible() || window->isMinimized())
        return nullptr;
    const QWindow *handle = window->windowHandle();
    return handle && handle->isExposed() ? parent : nullptr;
}

} // namespace

PromptAnswer DialogPrompter::showBox(const PromptRecord &box, QWidget *parent)
{
    const PromptAnswer escape = EscapeAnswer(box.buttons);
    if (m_ended)
        return escape;
    if (!widgetApplication())
        return box.defaultAnswer;
    QMessageBox message(messageIcon(box.icon), box.title, box.text, QMessageBox::NoButton, visibleOwner(parent));
    QHash<QAbstractButton *, PromptAnswer> answers;
    for (PromptAnswer answer : ButtonAnswers(box.buttons))
        answers.insert(static_cast<QAbstractButton *>(message.addButton(standardButton(answer))), answer);
    message.setDefaultButton(standardButton(box.defaultAnswer));
    message.setEscapeButton(standardButton(escape));
    const FreshKeysOnly keys(message);
    m_open.append(&message);
    message.exec();
    m_open.removeAll(&message);
    return m_ended ? escape : answers.value(message.clickedButton(), escape);
}

PromptAnswer DialogPrompter::showDialog(const PromptRecord &, QDialog &dialog, QString &,
                                        const std::function<PromptAnswer()> &run)
{
    if (m_ended)
        return PromptAnswer::Cancel;
    if (!widgetApplication())
        return PromptAnswer::Ok;
    const FreshKeysOnly keys(dialog);
    m_open.append(&dialog);
    const PromptAnswer answer = run();
    m_open.removeAll(&dialog);
    return m_ended ? PromptAnswer::Cancel : answer;
}

void DialogPrompter::endQuestions()
{
    m_ended = true;
    // Ended from the event loop the box runs, so that a box still coming up (the request came while it
    // was being shown) ends all the same.
    for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
        if (QDialog *dialog = m_open.at(i))
            QTimer::singleShot(0, dialog, &QDialog::reject);
    }
}

QString DialogPrompter::chooseFolder(QWidget *, const QString &, const QString &, const std::function<QString()> &dialog)
{
    return dialog();
}

QString DialogPrompter::chooseFile(QWidget *, FileChooserMode, const QString &, const QString &, const QString &,
                                   const std::function<QString()> &dialog)
{
    return dialog();
}

std::optional<QColor> DialogPrompter::chooseColour(QWidget *, const QColor &,
                                                   const std::function<std::optional<QColor>()> &dialog)
{
    return dialog();
}

std::optional<FontStyle> DialogPrompter::chooseFont(QWidget *, const FontStyle &,
                                                    const std::function<std::optional<FontStyle>()> &dialog)
{
    return dialog();
}

std::optional<PrintChoice> DialogPrompter::choosePrint(QWidget *, const QString &, bool,
                                                       const std::function<std::optional<PrintChoice>()> &dialog)
{
    return dialog();
}

bool DialogPrompter::chooseAudioFormat(QWidget *, QString &formatText, const std::function<bool(QString &)> &dialog)
{
    return dialog(formatText);
}

std::optional<QString> DialogPrompter::chooseItem(QWidget *owner, const QString &title, const QString &label,
                                                  const QStringList &items, int current, bool editable)
{
    bool accepted = false;
    const QString chosen = QInputDialog::getItem(owner, title, label, items, current, editable, &accepted);
    if (!accepted)
        return std::nullopt;
    return chosen;
}

} // namespace platform
