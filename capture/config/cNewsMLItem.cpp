#include "capture/config/cNewsMLItem.h"
#include "capture/config/NewsMLReading.h"

#include "common/DebugLog.h"
#include "common/TimeFunctions.h"

namespace {

// Only one prefix goes, tested in this order, so "//server/a.mp3" keeps one slash.
QString withoutLeadingPrefix(const QString &href)
{
    for (const QLatin1String prefix : {QLatin1String("./"), QLatin1String("/"), QLatin1String("file:///")}) {
        if (href.startsWith(prefix, Qt::CaseInsensitive))
            return href.mid(prefix.size());
    }
    return href;
}

void addReference(QStringList &list, qint32 &count, const QString &href, const char *member)
{
    // An item may hold many pictures: their lines are put together only when the log writes them.
    const bool logging = newsmlreading::logsReading();
    const QString name = logging ? QStringLiteral("cNewsMLItem.") + QLatin1String(member) : QString();
    if (logging)
        WriteDebugLog(QStringLiteral("Start ") + name + QStringLiteral("(") + href + QStringLiteral(")"), 5, qnIndent);
    if (href.trimmed().isEmpty()) {
        if (logging)
            WriteDebugLog(QStringLiteral("Finish ") + name + QStringLiteral(" - no href"), 5, qnOutdent);
        return;
    }
    list.append(withoutLeadingPrefix(href));
    count += 1;
    if (logging)
        WriteDebugLog(QStringLiteral("Finish ") + name, 5, qnOutdent);
}

QString referenceAt(const QStringList &list, qint32 index)
{
    if (index < 1 || index > list.size())
        return {};
    return list.at(index - 1);
}

} // namespace

namespace {

// Made once: a local date-time made anew would look up the time zone for every item.
const QDateTime &zeroDate()
{
    static const QDateTime zero = TimeFunctions::ZeroDate();
    return zero;
}

} // namespace

cNewsMLItem::cNewsMLItem()
    : CreateDate(zeroDate())
{
}

void cNewsMLItem::AddAudioFile(const QString &href)
{
    addReference(m_audioFiles, AudioFileCount, href, "AddAudioFile");
}

void cNewsMLItem::AddImageFile(const QString &href)
{
    addReference(m_imageFiles, ImageFileCount, href, "AddImageFile");
}

QString cNewsMLItem::AudioFile(qint32 Index) const
{
    return referenceAt(m_audioFiles, Index);
}

QString cNewsMLItem::ImageFile(qint32 Index) const
{
    return referenceAt(m_imageFiles, Index);
}

QString cNewsMLItem::filingKey() const
{
    const QString id = ExternalRef.trimmed();
    if (id.isEmpty())
        return {};
    return itemVersion.isEmpty() ? id : id + QLatin1Char('#') + itemVersion;
}
