#pragma once

#include <QDialog>
#include <QPointF>
#include <QString>

#include <memory>

class ImageList;
class PlaySysAudio;
class cNewsDB;
class QGroupBox;
class QLineEdit;
class QTreeWidget;
class uHoverButton;

// The Twitter accounts and RSS feeds that the capture program subscribes to, and the RSS cart range into
// which audio that comes with RSS items is imported. Subscriptions are added and edited in the
// subscription editor and deleted here at once; the cart range has its own save button. There is no OK:
// the window stays until the user closes it.
class frmTwitterRSSSettings : public QDialog
{
    Q_OBJECT

public:
    // database may be null (the lists then stay empty); audio is the playout audio object that judges cart
    // numbers, null when the program has none (whole numbers from 1 are taken then).
    frmTwitterRSSSettings(cNewsDB *database, PlaySysAudio *audio, QWidget *parent = nullptr);
    ~frmTwitterRSSSettings() override;

    void LoadTwitterFeeds();
    void LoadRSSFeeds();
    void UpdateButtons();

    QGroupBox *fraTwitter = nullptr;
    QTreeWidget *lvwTwitter = nullptr;
    uHoverButton *cmdAddTwitter = nullptr;
    uHoverButton *cmdEditTwitter = nullptr;
    uHoverButton *cmdDeleteTwitter = nullptr;
    QGroupBox *fraRSS = nullptr;
    QTreeWidget *lvwRSSFeeds = nullptr;
    uHoverButton *cmdAddRSS = nullptr;
    uHoverButton *cmdEditRSS = nullptr;
    uHoverButton *cmdDeleteRSS = nullptr;
    QLineEdit *txtRSSCartRangeStart = nullptr;
    QLineEdit *txtRSSCartRangeEnd = nullptr;
    uHoverButton *cmdSaveRssCartRange = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // One of the two lists with its feed type and its own log name.
    struct FeedList
    {
        qint32 feedType;
        QTreeWidget *list;
        const char *logName;
    };
    FeedList twitterList() const;
    FeedList rssList() const;
    void loadFeeds(const FeedList &feeds);
    void updateButtons(QTreeWidget *list, uHoverButton *add, uHoverButton *edit, uHoverButton *remove);
    void addFeed(const FeedList &feeds);
    void editFeed(const FeedList &feeds);
    void deleteFeed(const FeedList &feeds);
    void sizeColumns();
    void cmdSaveRssCartRange_Click();
    bool isCartNumber(const QString &text) const;

    cNewsDB *m_database;
    PlaySysAudio *m_audio;
    std::unique_ptr<ImageList> m_icons;   // imgIcons
    // Where the last left-button press in either list was; (-1, -1) after another button.
    QPointF m_pressed{-1, -1};
};
