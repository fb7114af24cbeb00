#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class ImageList;
class cNewsDB;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class uComboImageBox;
class uHoverButton;

// The editor of one feed subscription: a Twitter account or an RSS feed, with the story category and
// priority that its items get. It refuses a second subscription to the same account or feed, can make a
// new story category for the subscription, and saves the row through the news database object. The
// opener makes it, sets FeedType, calls LoadDetails, shows it modally and reads Cancelled.
class frmTwitterRSSFeed : public QDialog
{
    Q_OBJECT

public:
    // database: the program's news database object; null leaves the lists empty and saves nothing.
    explicit frmTwitterRSSFeed(cNewsDB *database, QWidget *parent = nullptr);
    ~frmTwitterRSSFeed() override;

    // 1 Twitter, 2 RSS: the captions and the length of the name box follow it.
    void SetFeedType(qint32 FeedType);
    qint32 FeedType() const { return m_feedType; }
    // Fills the dialog for a new subscription (0) or the stored one. False when the stored one is gone
    // (the list it came from was out of date): that is said in a message, and Cancelled is set.
    bool LoadDetails(qint32 Reference);
    void BeenEdited(bool Edited);
    bool Edited() const { return m_edited; }
    // True after Cancel; False after a save, and for a window closed by its close box.
    bool Cancelled() const { return m_cancelled; }
    // The ParentItemNumber of a story category row; -1 when there is no such row.
    qint32 GetParentCategory(qint32 ItemNumber) const;

    QGroupBox *fraDetails = nullptr;
    QLabel *lblUsername = nullptr;
    QLabel *lblPrefix = nullptr;
    QLineEdit *txtUsername = nullptr;
    uComboImageBox *comboCategory = nullptr;
    uHoverButton *cmdNewCategory = nullptr;
    QComboBox *comboPriority = nullptr;
    QLabel *lblLastChecked = nullptr;
    QLabel *lblLastCheckedValue = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override { cmdCancel_Click(); }

private:
    void Form_Load();
    void fillCategories();
    void txtUsername_LostFocus();
    void cmdOK_Click();
    void cmdCancel_Click();
    // Makes a story category below the selected one, named by the user; True when it was made.
    bool cmdNewCategory_Click();
    // The category advice of OK: True to go on saving, False to stop (the dialog stays open).
    bool adviseCategory();
    bool offerNewCategory(const QString &question);
    bool isTwitter() const { return m_feedType == 1; }

    cNewsDB *m_database;
    std::unique_ptr<ImageList> m_icons;   // imgIcons
    qint32 m_feedType = 0;
    qint32 m_reference = 0;
    bool m_edited = false;
    bool m_cancelled = false;
};
