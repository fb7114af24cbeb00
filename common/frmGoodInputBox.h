#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The small topmost window of GoodInputBox: a prompt, one entry, OK and Cancel. The close box and Escape
// only hide it and count as Cancel.
class frmGoodInputBox : public QDialog
{
    Q_OBJECT

public:
    explicit frmGoodInputBox(QWidget *parent = nullptr);

    // The cancel marker: "1" when the window is made and after Cancel, "0" after OK.
    QString CancelL() const { return m_cancelled ? QStringLiteral("1") : QStringLiteral("0"); }
    // The entry's length limit, 0 for none. A text already longer is kept whole; it only cannot grow.
    int TLength() const { return m_tLength; }
    void SetTLength(int maxLength);
    // The entered text after OK, "" after Cancel.
    QString ResultText() const { return m_result; }
    // Masks the entry with character; a null character shows the text plainly.
    void SetPasswordCharacter(QChar character);
    QChar PasswordCharacter() const { return m_passwordCharacter; }

    QLabel *lblCaption = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

signals:
    void hidden();

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void reject() override { cmdCancel_Click(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutControls();
    void applyLengthLimit();

    bool m_cancelled = true;
    int m_tLength = 0;
    QString m_result;
    QChar m_passwordCharacter;
};

// Asks for one line of text. Returns true when the user did NOT accept (Cancel, Escape or the close box;
// result is then ""), false after OK (result holds the entry, possibly empty). prompt and title are shown
// trimmed; maxLength 0 means no limit, and a longer default is shown whole; the first character of
// passwordCharacter, when given, masks the entry. modal false holds up only the owner's windows
// (none without an owner) while the box waits for its answer; the program's events run either way. backColour is a stored colour value (0x8000000F, the
// button face, by default); icon, or else the owner's icon, is the window's. The owner is shown and
// brought to the front again afterwards.
bool GoodInputBox(const QString &prompt, const QString &title, const QString &defaultText, qint32 maxLength,
                  QString &result, QWidget *owner = nullptr, const QString &passwordCharacter = {}, bool modal = true,
                  qint32 backColour = qint32(0x8000000F), const QIcon &icon = {});
