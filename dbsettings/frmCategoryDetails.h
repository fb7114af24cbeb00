#pragma once

#include <QDialog>

#include "common/ImageList.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class uComboImageBox;

namespace platform {
class CategoryItem;
}

// The editor of one node of a category tree: a story category, a bulletin category or a destination. It
// changes the node in memory only; the settings window that opened it saves the tree.
class frmCategoryDetails : public QDialog
{
    Q_OBJECT

public:
    explicit frmCategoryDetails(QWidget *parent = nullptr);

    // Shows the editor modally on Category, owned by ParentForm. DestinationMode shows the destination's
    // default flag in place of the category options; bulletinMode takes automatic archiving away. True after
    // OK, with the values written into Category; false, Category unchanged, after Cancel, the close box or
    // for no Category. The editor is hidden, not destroyed, when it returns.
    bool DisplayCategory(platform::CategoryItem *Category, QWidget *ParentForm, bool DestinationMode, bool bulletinMode);

    bool Cancelled() const { return m_cancelled; }
    // The colour the editor holds for the node (0x00BBGGRR, or a system colour value).
    qint32 ChosenColour() const { return m_colour; }

    QTabWidget *tbsDetails = nullptr;
    QLabel *lblNameDesc = nullptr;
    QLineEdit *txtName = nullptr;
    QLabel *shpColour = nullptr;
    QPushButton *cmdColour = nullptr;
    QLabel *lblIconDesc = nullptr;
    uComboImageBox *comboIcons = nullptr;
    QLabel *lblOptionsDesc = nullptr;
    QWidget *picNormalOptions = nullptr;
    QCheckBox *chkArchive = nullptr;
    QLineEdit *txtArchiveHours = nullptr;
    QLabel *lblArchiveHoursDesc = nullptr;
    QCheckBox *chkKill = nullptr;
    QLineEdit *txtKillHours = nullptr;
    QLabel *lblKillHoursDesc = nullptr;
    QCheckBox *chkSortByTitle = nullptr;
    QWidget *picDestinationOptions = nullptr;
    QCheckBox *chkDestinationDefault = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdColour_Click();
    void chkArchive_Click();
    void chkKill_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillIcons();
    void showColour();
    void selectIcon(const QString &iconReference);
    void writeBack(platform::CategoryItem &category, bool destinationMode) const;

    ImageList imgListIcons;
    qint32 m_colour = 0;
    bool m_cancelled = false;
};
