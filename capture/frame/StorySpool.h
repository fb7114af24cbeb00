#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// Captured items that the news database could not take, kept until it takes them: an owner-only folder
// whose items come back in the order they arrived, also after a restart. Each item is named by a sequence
// number that its folder never gives again, and holds the named texts it is filed from again.
//
// The items are records appended to one file of the folder (Items.log), and a removal is a record too:
// a story a second costs no file made, renamed and deleted. Each record carries its checksum, so a write
// cut short by a kill or a full disk is never read as an item: it is cut off (and kept in "Set aside") by
// the next write. The file is emptied once nothing waits, and written again without its removed items
// once they are most of it (the fresh file synced before it replaces the old one). Items of the older one file per item form (000000000001.item) are still read,
// filed and removed as the log's own, in one order with them.
//
// An item that can no longer be filed (unreadable) is set aside in the folder "Set aside" below, never
// deleted. Every copy of the spool in this process shares what it knows of a folder; a change another
// process made (a restart, a test reading the folder) is seen at the next call.
class StorySpool
{
public:
    using Item = QMap<QString, QString>;

    explicit StorySpool(QString folder) : m_folder(std::move(folder)) {}

    QString Folder() const { return m_folder; }
    // The name of the written item, empty when it could not be written (the reason in error).
    QString Append(const Item &item, QString *error = nullptr);
    // The waiting items' names, oldest first.
    QStringList Waiting() const;
    qsizetype Count() const;
    // The item's texts; nothing when it cannot be read or holds no item.
    std::optional<Item> Read(const QString &name) const;
    // The bytes a waiting item takes on disk; 0 for an item that does not wait.
    qint64 Size(const QString &name) const;
    // When the item was written (invalid for an item that does not wait): a story filed from it was saved
    // no earlier.
    QDateTime Written(const QString &name) const;
    // Deletes a filed item.
    bool Remove(const QString &name);
    // Puts what was appended on disk (through a power cut): an item must be, before whatever it came from
    // lets it go. True when nothing needed it.
    bool Sync(QString *error = nullptr);
    // Moves an item that cannot be filed into "Set aside"; its path there, empty when it could not move.
    QString SetAside(const QString &name);

private:
    QString m_folder;
};
