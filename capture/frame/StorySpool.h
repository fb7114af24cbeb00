#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// Captured items that the news database could not take, kept until it takes them: an owner-only folder
// holding one file per item, named by a sequence number so that the items come back in the order they
// arrived, also after a restart. Each file holds the named texts the item is filed from again (UTF-8
// JSON), written whole through a temporary file, so a crash never leaves half an item. An item that can
// no longer be filed (its file unreadable) is set aside in the folder "Set aside" below, never deleted.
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
    qsizetype Count() const { return Waiting().size(); }
    // The item's texts; nothing when its file cannot be read or holds no item.
    std::optional<Item> Read(const QString &name) const;
    // Deletes a filed item.
    bool Remove(const QString &name);
    // Moves an item that cannot be filed into "Set aside"; its path there, empty when it could not move.
    QString SetAside(const QString &name);

private:
    bool makeFolder(const QString &folder) const;
    qint64 nextNumber() const;
    static QString numberedName(qint64 number);
    QString path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

    QString m_folder;
};
