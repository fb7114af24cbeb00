#include "common/frmGoodInputBox.h"

#include "common/ColourValue.h"
#include "platform/prompt/iPrompter.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kWidth = 360;
constexpr int kButtonWidth = 84;
constexpr int kNoLimit = 32767;   // the entry's own largest length

// Masks a password entry with the character that the caller chose instead of the style's own.
class PasswordStyle : public QProxyStyle
{
public:
    explicit PasswordStyle(QChar character)
        : m_character(character)
    {
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return m_character.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar m_character;
};

} // namespace

frmGoodInputBox::frmGoodInputBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    lblCaption = new QLabel(this);
    lblCaption->setWordWrap(true);
    Text1 = new QLineEdit(this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdOK->setDefault(true);
    Text1->installEventFilter(this);
    connect(cmdOK, &QPushButton::clicked, this, &frmGoodInputBox::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmGoodInputBox::cmdCancel_Click);
    connect(Text1, &QLineEdit::textChanged, this, &frmGoodInputBox::applyLengthLimit);
    layoutControls();
}

void frmGoodInputBox::SetTLength(int maxLength)
{
    m_tLength = qMax(0, maxLength);
    applyLengthLimit();
}

void frmGoodInputBox::applyLengthLimit()
{
    // The limit never cuts a text already there (a longer default stays whole); it only stops growth, and
    // follows the text down as the user shortens it.
    const int length = int(Text1->text().size());
    Text1->setMaxLength(m_tLength > 0 ? qBound(1, qMax(m_tLength, length), kNoLimit) : kNoLimit);
}

void frmGoodInputBox::SetPasswordCharacter(QChar character)
{
    m_passwordCharacter = character;
    if (character.isNull()) {
        Text1->setEchoMode(QLineEdit::Normal);
        return;
    }
    auto *style = new PasswordStyle(character);
    style->setParent(Text1);   // the entry does not own the style it is given
    Text1->setStyle(style);
    Text1->setEchoMode(QLineEdit::Password);
}

void frmGoodInputBox::layoutControls()
{
    // 120 twips (a twelfth of an inch) between the rows and at the bottom edge.
    const int gap = qMax(1, qRound(120.0 * logicalDpiY() / 1440.0));
    const int inner = kWidth - 2 * gap;
    lblCaption->setGeometry(gap, gap, inner, qMax(lblCaption->heightForWidth(inner), lblCaption->sizeHint().height()));
    const int entryTop = lblCaption->geometry().bottom() + 1 + gap;
    Text1->setGeometry(gap, entryTop, inner, Text1->sizeHint().height());
    const int buttonTop = Text1->geometry().bottom() + 1 + gap;
    const int buttonHeight = cmdOK->sizeHint().height();
    cmdCancel->setGeometry(kWidth - gap - kButtonWidth, buttonTop, kButtonWidth, buttonHeight);
    cmdOK->setGeometry(kWidth - 2 * gap - 2 * kButtonWidth, buttonTop, kButtonWidth, buttonHeight);
    setFixedSize(kWidth, buttonTop + buttonHeight + gap);
}

void frmGoodInputBox::cmdOK_Click()
{
    m_cancelled = false;
    m_result = Text1->text();
    hide();
}

void frmGoodInputBox::cmdCancel_Click()
{
    m_cancelled = true;
    m_result.clear();
    hide();
}

void frmGoodInputBox::showEvent(QShowEvent *event)
{
    layoutControls();
    applyLengthLimit();
    Text1->setFocus();
    QDialog::showEvent(event);
}

void frmGoodInputBox::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    emit hidden();
}

void frmGoodInputBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        // Whoever set a busy pointer before asking, the user answers with the ordinary arrow.
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
        if (isActiveWindow()) {
            layoutControls();
            applyLengthLimit();
            Text1->setFocus();
        }
    }
    QDialog::changeEvent(event);
}

void frmGoodInputBox::closeEvent(QCloseEvent *event)
{
    // The close box only hides the window; the marker still says cancelled.
    event->ignore();
    cmdCancel_Click();
}

bool frmGoodInputBox::eventFilter(QObject *watched, QEvent *event)
{
    // Selected after the focus has settled, so that the click that gave it does not undo the selection.
    if (watched == Text1 && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, Text1, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

bool GoodInputBox(const QString &prompt, const QString &title, const QString &defaultText, qint32 maxLength,
                  QString &result, QWidget *owner, const QString &passwordCharacter, bool modal, qint32 backColour,
                  const QIcon &icon)
{
    frmGoodInputBox box(owner);
    if (!icon.isNull())
        box.setWindowIcon(icon);
    else if (owner)
        box.setWindowIcon(owner->windowIcon());

    QPalette palette = box.palette();
    palette.setColor(QPalette::Window, ColourFromValue(backColour));
    box.setPalette(palette);
    box.setAutoFillBackground(true);
    box.setWindowTitle(title.trimmed());
    box.lblCaption->setText(prompt.trimmed());
    box.Text1->setText(defaultText);
    box.SetTLength(maxLength);
    if (!passwordCharacter.isEmpty())
        box.SetPasswordCharacter(passwordCharacter.at(0));

    // Through the prompter like every box: a close request from the system ends the box as Cancel.
    platform::PromptRecord record;
    record.title = title.trimmed();
    record.text = prompt.trimmed();
    QString entry = defaultText;
    const platform::PromptAnswer answer = platform::Prompter().showDialog(record, box, entry, [&] {
        // Modeless, the box holds up its owner's windows only: the rest of the program takes input meanwhile,
        // and the box's own loop is the one the answer waits in.
        box.setWindowModality(modal ? Qt::ApplicationModal : Qt::WindowModal);
        box.exec();
        entry = box.ResultText();
        return box.CancelL().toInt() > 0 ? platform::PromptAnswer::Cancel : platform::PromptAnswer::Ok;
    });

    const bool cancelled = answer != platform::PromptAnswer::Ok;
    result = cancelled ? QString() : entry;
    box.hide();
    if (owner) {
        owner->show();
        owner->raise();
    }
    return cancelled;
}
