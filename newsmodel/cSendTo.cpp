/*
 * Makes the name of an exported file from stored settings and a news item. GetFilename checks that
 * the item is of the location's kind, has GetFilenamePart expand the template, then adds prefix,
 * suffix and extension. Nothing here touches the disk or changes the item.
 */
#include "newsmodel/cSendTo.h"

#include "audio/AudioFormatClass.h"
#include "audio/MultimediaAPI.h"
#include "newsmodel/BareFileName.h"
#include "newsmodel/cNewsAudio.h"
#include "platform/playout/PlayoutMediaItem.h"

#include <QDir>

cSendTo::cSendTo()
    : m_description(QStringLiteral("New Send-To Location"))
    , m_filepath(QDir::tempPath())
    , m_filenamePrefix(QStringLiteral("Audio "))
    , m_filenameFormat(QStringLiteral("<TITLE>"))
    , m_filenameSuffix(QStringLiteral(" Export"))
{
}

QString cSendTo::ItemTypeDescription() const
{
    switch (m_itemType) {
    case nitStory: return QStringLiteral("Story");
    case nitAudio: return QStringLiteral("Audio");
    case nitBulletin: return QStringLiteral("Bulletin");
    default: return QStringLiteral("?");
    }
}

QString cSendTo::FileTypeDescription() const
{
    // Combinations without a name of their own, such as a story with an audio file type, drop out
    // of the branches to the final "?".
    if (m_itemType == nitAudio) {
        switch (m_fileType) {
        case sftAudioFile: return QStringLiteral("Audio File");
        case sftAudioTransportFile: return QStringLiteral("Transport File");
        case sftCustomCMS: return QStringLiteral("Custom CMS");
        }
    } else if (m_itemType == nitStory && m_fileType == sftCustomCMS) {
        return QStringLiteral("Custom CMS");
    }
    return QStringLiteral("?");
}

QString cSendTo::GetFilename(iNewsItem *NewsItem) const
{
    if (!NewsItem || NewsItem->ItemType() != m_itemType)
        return {};
    const QString part = GetFilenamePart(NewsItem);
    QString extension;
    if (m_itemType == nitAudio) {
        if (m_fileType == sftAudioFile) {
            // With no format text set, the extension comes from the format that a new
            // AudioFormatClass starts with.
            AudioFormatClass format;
            if (!m_formatString.isEmpty())
                format.SetFormatText(m_formatString);
            extension = GetAudioFileExtension(format.FormatType());
        } else {
            extension = QStringLiteral("zip");
        }
    }
    // With the initial settings and a bare title of "Rain", this gives "Audio Rain Export" and
    // then ".zip".
    QString name = m_filenamePrefix + part + m_filenameSuffix;
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return name;
}

QString cSendTo::GetFilenamePart(iNewsItem *NewsItem) const
{
    if (!NewsItem || NewsItem->ItemType() != m_itemType)
        return {};
    QString part = m_filenameFormat;
    if (NewsItem->ItemType() == nitAudio) {
        // An item that reports itself as audio but is not a cNewsAudio keeps these two
        // placeholders unexpanded.
        if (auto *audio = dynamic_cast<cNewsAudio *>(NewsItem)) {
            const QString mediaId = audio->MediaItem()->MediaId();
            part.replace(QLatin1String("<CARTNUMBER>"), mediaId);
            part.replace(QLatin1String("<HDREFERENCE>"), mediaId);
        }
    }
    part.replace(QLatin1String("<REFERENCE>"), QString::number(NewsItem->Reference()));
    // Titles go in after the numbers, so a title that contains "<REFERENCE>" does not have it
    // expanded.
    const QString title = BareNamePart(NewsItem->Title());
    part.replace(QLatin1String("<ITEMTITLE>"), title);
    part.replace(QLatin1String("<TITLE>"), title);
    return part;
}
