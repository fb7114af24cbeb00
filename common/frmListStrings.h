#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Edits a list of words or phrases that is kept as one text with a separator between the items (the
// story highlight words, "|"). The caller sets the caption, calls LoadList, shows the window modally and,
// when Cancelled is False, takes ResultList. Items are shown between double quotes; none can hold one.
// Cancel, Escape and the close box all count as cancelling.
class frmListStrings : public QDialog
{
    Q_OBJECT

public:
    explicit frmListStrings(QWidget *parent = nullptr);

    // The edited list joined with the separator; "" after Cancel.
    QString ResultList() const { return m_resultList; }
    void SetResultList(const QString &ResultList) { m_resultList = ResultList; }
    bool Cancelled() const { return m_cancelled; }
    void SetCancelled(bool Cancelled) { m_cancelled = Cancelled; }
    // Fills the list from sList split at every sSeparator, empty entries included; nothing is listed when
    // either text is empty.
    void LoadList(const QString &sList, const QString &sSeparator);

    QLabel *lblStringListDesc = nullptr;
    QListWidget *listStrings = nullptr;
    QLabel *lblAddWordsDesc = nullptr;
    QLineEdit *txtString = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdRemove = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    void cmdAdd_Click();
    void cmdRemove_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    // Cancel, Escape and the close box.
    void reject() override;
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void txtString_Change();
    void listStrings_Click();

    QString m_resultList;
    bool m_cancelled = false;
    QString m_separator;
};
