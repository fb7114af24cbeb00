#pragma once

#include <QWidget>
#include <memory>

class DirectoryUser;
class HDItemList;
class PlaySysAudio;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The playout engine's media browser: lists the media items (carts) of the playout media database, lets
// the user pick one, and raises the requests that its host acts on (choose, edit, import, send to the
// pad). It changes nothing itself. Display modes: 1 full (every column and command), 2 standard (the
// list and the commands), 3 compact (the list only).
class uMediaBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit uMediaBrowser(QWidget *parent = nullptr);
    ~uMediaBrowser() override;

    // The current item's media id as text ("" when no item is selected). Setting it selects that item
    // when the list holds it.
    QString CurrentReference() const;
    void SetCurrentReference(const QString &reference);

    qint32 DisplayMode() const { return m_displayMode; }
    // Sets the mode (1 to 3; another value is ignored) without raising DisplayModeChanged.
    void SetDisplayMode(qint32 mode);

    // Whether the edit and import commands are offered.
    void SetAllowEditing(bool allow);
    void SetAllowImporting(bool allow);

    PlaySysAudio *AudioObject() const { return m_audio; }
    void SetAudioObject(PlaySysAudio *audio) { m_audio = audio; }
    std::shared_ptr<DirectoryUser> CurrentUser() const { return m_user; }
    void SetCurrentUser(std::shared_ptr<DirectoryUser> user) { m_user = std::move(user); }

    // The user's search text and sort column, kept as preferences named "<application>.<section>.Search"
    // and ".SortColumn" of the current user (nothing without one).
    void LoadSettings(const QString &application, const QString &section);
    void SaveSettings(const QString &application, const QString &section);

    // Start fills the list; Finish empties it; Refresh reads it again, keeping the current item.
    void Start();
    void Finish();
    void Refresh();

    // The most items the list shows.
    static constexpr qint32 MaxListedItems = 2000;

signals:
    void SendItemsToPad(HDItemList *items);
    void DisplayModeChanged(qint32 mode);
    void EditItem(qint32 mediaId);
    void ImportIntoItem();
    void SelectionChanged();
    void ChooseItem();
    // The list was read again (nothing acts on it).
    void ListRefreshed();

private:
    void applyDisplayMode();
    void sendSelectedToPad();

    QLineEdit *txtSearch;
    QComboBox *cboDisplayMode;
    QTreeWidget *lvwMedia;
    QPushButton *cmdChoose;
    QPushButton *cmdEdit;
    QPushButton *cmdImport;
    QPushButton *cmdPad;
    PlaySysAudio *m_audio = nullptr;
    std::shared_ptr<DirectoryUser> m_user;
    qint32 m_displayMode = 2;
    bool m_allowEditing = true;
    bool m_allowImporting = true;
    bool m_busy = false;
};
