#include "capture/frame/StorySpool.h"

#include "common/OwnerOnlyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <map>

namespace {

const QString kExtension = QStringLiteral(".item");
const QString kSetAside = QStringLiteral("Set aside");
constexpr int kNumberWidth = 12;

// Owner-only: a spooled story may hold text the station has not published.
constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool isItemName(const QString &name)
{
    if (!name.endsWith(kExtension) || name.size() != kNumberWidth + kExtension.size())
        return false;
    for (qsizetype i = 0; i < kNumberWidth; ++i)
        if (!name.at(i).isDigit())
            return false;
    return true;
}

// The last number given in each spool folder by this program. A spool folder is its program's own, so the
// next number is known without listing a folder that may hold a long backlog for every item appended.
QMutex lastNumbersLock;
std::map<QString, qint64> lastNumbers;

} // namespace

qint64 StorySpool::nextNumber() const
{
    const QMutexLocker locker(&lastNumbersLock);
    const auto known = lastNumbers.find(m_folder);
    if (known != lastNumbers.end() && !QFile::exists(path(numberedName(known->second + 1))))
        return ++known->second;
    const QStringList waiting = Waiting();
    qint64 number = waiting.isEmpty() ? 0 : waiting.last().left(kNumberWidth).toLongLong();
    // Numbers of items set aside are never given again either.
    const QStringList setAside = QDir(path(kSetAside)).entryList({QStringLiteral("*") + kExtension}, QDir::Files, QDir::Name);
    if (!setAside.isEmpty() && isItemName(setAside.last()))
        number = qMax(number, setAside.last().left(kNumberWidth).toLongLong());
    lastNumbers[m_folder] = number + 1;
    return number + 1;
}

QString StorySpool::numberedName(qint64 number)
{
    return QStringLiteral("%1").arg(number, kNumberWidth, 10, QLatin1Char('0')) + kExtension;
}

bool StorySpool::makeFolder(const QString &folder) const
{
    const QFileInfo info(folder);
    if (info.isSymLink())
        return false;
    if (!info.exists() && !QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, kOwnerOnlyFolder);
}

QString StorySpool::Append(const Item &item, QString *error)
{
    auto failed = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QString();
    };
    if (!makeFolder(m_folder))
        return failed("The spool folder " + m_folder + " could not be made owner-only");
    const QString name = numberedName(nextNumber());

    QJsonObject object;
    for (auto it = item.cbegin(); it != item.cend(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // Written beside its place and then renamed, so the folder never holds half an item.
    const QString temporary = path(QStringLiteral(".") + name + QStringLiteral(".part"));
    QFile::remove(temporary);
    if (!WriteOwnerOnlyFile(temporary, bytes, false)) {
        QFile::remove(temporary);
        return failed("The spool file " + path(name) + " could not be written");
    }
    if (!QFile::rename(temporary, path(name))) {
        QFile::remove(temporary);
        return failed("The spool file " + path(name) + " could not be written");
    }
    return name;
}

QStringList StorySpool::Waiting() const
{
    QStringList names;
    for (const QString &name : QDir(m_folder).entryList({QStringLiteral("*") + kExtension}, QDir::Files, QDir::Name))
        if (isItemName(name))
            names << name;
    return names;
}

std::optional<StorySpool::Item> StorySpool::Read(const QString &name) const
{
    if (!isItemName(name))
        return std::nullopt;
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    Item item;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        item.insert(it.key(), it.value().toString());
    }
    return item;
}

bool StorySpool::Remove(const QString &name)
{
    return isItemName(name) && QFile::remove(path(name));
}

QString StorySpool::SetAside(const QString &name)
{
    if (!isItemName(name))
        return QString();
    const QString folder = path(kSetAside);
    if (!makeFolder(folder))
        return QString();
    const QString target = folder + QLatin1Char('/') + name;
    if (!QFile::rename(path(name), target))
        return QString();
    // Its number is never given again, also where the item was put in the folder by hand.
    const QMutexLocker locker(&lastNumbersLock);
    const auto known = lastNumbers.find(m_folder);
    if (known != lastNumbers.end())
        known->second = qMax(known->second, name.left(kNumberWidth).toLongLong());
    return target;
}
