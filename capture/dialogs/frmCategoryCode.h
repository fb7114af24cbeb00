#pragma once

#include <QDialog>

struct CategoryCode;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

// The editor of one category keyword rule: the text to look for, the story fields to look in and how
// the text must match. It works on the record alone and never touches a file.
class frmCategoryCode : public QDialog
{
    Q_OBJECT

public:
    explicit frmCategoryCode(QWidget *parent = nullptr);

    // Shows the editor modally for the rule; true after OK, with the search text, field flags and match
    // type written into code (its target category is kept); false, code unchanged, after Cancel or the
    // close box.
    static bool EditCategoryCode(CategoryCode &code, QWidget *owner = nullptr);

    // Fills the controls from the rule, as the editor opens; OK stays disabled until something changes.
    void LoadCode(const CategoryCode &code);
    // The three edited fields written into code.
    void StoreCode(CategoryCode &code) const;
    bool Cancelled() const { return m_cancelled; }

    QTabWidget *tbsDetails = nullptr;
    QLabel *lblSearchStringDesc = nullptr;
    QLineEdit *txtSearchString = nullptr;
    QLabel *lblFieldsDest = nullptr;
    QListWidget *listFields = nullptr;
    QLabel *lblOptionsDesc = nullptr;
    QComboBox *comboMatchType = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void enableOK();

    bool m_cancelled = false;
};
