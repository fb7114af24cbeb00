#pragma once

#include <QList>
#include <QWidget>
#include <memory>

class DirectoryUser;
class PlaySysAudio;
class PlayoutMediaItem;
class QListWidget;
class QPushButton;

// The playout engine's pad: a small panel of media items that the media browser fills. Its "Add Cart"
// command asks the host for a cart (CartWanted, by reference: the host puts the chosen media id in the
// text, or leaves it as it was), and the pad adds the item of that id when its audio object has it.
class uPad : public QWidget
{
    Q_OBJECT
public:
    explicit uPad(QWidget *parent = nullptr);
    ~uPad() override;

    PlaySysAudio *AudioObject() const { return m_audio; }
    void SetAudioObject(PlaySysAudio *audio) { m_audio = audio; }
    std::shared_ptr<DirectoryUser> CurrentUser() const { return m_user; }
    void SetCurrentUser(std::shared_ptr<DirectoryUser> user) { m_user = std::move(user); }

    // Adds an item at the end (or at the top when atTop); a null item is ignored. While items are being
    // added one after the other the display waits for EndAddItems and RefreshDisplay.
    void AddItem(const std::shared_ptr<PlayoutMediaItem> &item, bool atTop);
    void EndAddItems();
    void RefreshDisplay();

    int Count() const { return int(m_items.size()); }
    std::shared_ptr<PlayoutMediaItem> Item(int position) const;   // from 1; nothing when out of range

    // The pad's "Add Cart" command.
    void RequestCart();

signals:
    void CartWanted(QString &reference);
    void ItemActivated(const QString &mediaId);
    void ItemsChanged();

private:
    QListWidget *lstItems;
    QPushButton *cmdAddCart;
    QPushButton *cmdRemove;
    PlaySysAudio *m_audio = nullptr;
    std::shared_ptr<DirectoryUser> m_user;
    QList<std::shared_ptr<PlayoutMediaItem>> m_items;
    bool m_adding = false;
};
