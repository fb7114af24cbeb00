#include "shared/DownloadMessage.h"

#include "common/KeyValueText.h"
#include "common/TextFunctions.h"

namespace {

using Pair = DownloadMessage::Pair;

QString keyOf(Pair pair)
{
    switch (pair) {
    case Pair::Type: return QStringLiteral("Type");
    case Pair::Reference: return QStringLiteral("Reference");
    case Pair::StoryReference: return QStringLiteral("StoryReference");
    case Pair::SourceFileSize: return QStringLiteral("SourceFileSize");
    case Pair::SourceFileName: return QStringLiteral("SourceFileName");
    case Pair::DestinationFileName: return QStringLiteral("DestinationFileName");
    case Pair::SourceFileLastWriteTime: return QStringLiteral("SourceFileLastWriteTime");
    case Pair::LinkedSourceFileSize: return QStringLiteral("LinkedSourceFileSize");
    case Pair::LinkedSourceFileName: return QStringLiteral("LinkedSourceFileName");
    case Pair::LinkedDestinationFileName: return QStringLiteral("LinkedDestinationFileName");
    case Pair::LinkedSourceFileLastWriteTime: return QStringLiteral("LinkedSourceFileLastWriteTime");
    case Pair::Username: return QStringLiteral("Username");
    case Pair::Password: return QStringLiteral("Password");
    case Pair::PassiveMode: return QStringLiteral("PassiveMode");
    }
    return QString();
}

QString valueOf(const DownloadMessage &message, Pair pair)
{
    switch (pair) {
    case Pair::Type: return message.Type;
    case Pair::Reference: return message.Reference;
    case Pair::StoryReference: return QString::number(message.StoryReference);
    case Pair::SourceFileSize: return QString::number(message.SourceFileSize);
    case Pair::SourceFileName: return message.SourceFileName;
    case Pair::DestinationFileName: return message.DestinationFileName;
    case Pair::SourceFileLastWriteTime: return message.SourceFileLastWriteTime;
    case Pair::LinkedSourceFileSize: return QString::number(message.LinkedSourceFileSize);
    case Pair::LinkedSourceFileName: return message.LinkedSourceFileName;
    case Pair::LinkedDestinationFileName: return message.LinkedDestinationFileName;
    case Pair::LinkedSourceFileLastWriteTime: return message.LinkedSourceFileLastWriteTime;
    case Pair::Username: return message.Username;
    case Pair::Password: return message.Password;
    case Pair::PassiveMode: return message.PassiveMode ? QStringLiteral("1") : QStringLiteral("0");
    }
    return QString();
}

QString written(const DownloadMessage &message, const QString &word, const QList<Pair> &pairs)
{
    KeyValueText text(word);
    for (const Pair pair : pairs)
        text.Add(keyOf(pair), valueOf(message, pair));
    return text.Text();
}

} // namespace

bool DownloadMessage::IsRequest(const QString &text)
{
    return text.section(QLatin1Char(' '), 0, 0).toUpper() == QLatin1String("GET");
}

DownloadMessage DownloadMessage::Read(const QString &text)
{
    const KeyValueText pairs(text);
    DownloadMessage message;
    message.Type = pairs.Value(keyOf(Pair::Type));
    message.Reference = pairs.Value(keyOf(Pair::Reference));
    message.StoryReference = pairs.Number(keyOf(Pair::StoryReference));
    message.SourceFileSize = pairs.Number(keyOf(Pair::SourceFileSize));
    message.SourceFileName = pairs.Value(keyOf(Pair::SourceFileName));
    message.DestinationFileName = pairs.Value(keyOf(Pair::DestinationFileName));
    message.SourceFileLastWriteTime = pairs.Value(keyOf(Pair::SourceFileLastWriteTime));
    message.LinkedSourceFileSize = pairs.Number(keyOf(Pair::LinkedSourceFileSize));
    message.LinkedSourceFileName = pairs.Value(keyOf(Pair::LinkedSourceFileName));
    message.LinkedDestinationFileName = pairs.Value(keyOf(Pair::LinkedDestinationFileName));
    message.LinkedSourceFileLastWriteTime = pairs.Value(keyOf(Pair::LinkedSourceFileLastWriteTime));
    message.Username = pairs.Value(keyOf(Pair::Username));
    message.Password = pairs.Value(keyOf(Pair::Password));
    message.PassiveMode = TextFunctions::LeadingNumber(pairs.Value(keyOf(Pair::PassiveMode))) != 0.0;
    return message;
}

QString DownloadMessage::RequestText(const QList<Pair> &pairs, bool withPassword) const
{
    QList<Pair> sent = pairs;
    if (!withPassword)
        sent.removeAll(Pair::Password);
    return written(*this, QStringLiteral("GET"), sent);
}

QString DownloadMessage::ResultText(bool linkedFetched) const
{
    QList<Pair> pairs{Pair::Type, Pair::Reference};
    if (StoryReference != 0)
        pairs.append(Pair::StoryReference);
    pairs.append({Pair::SourceFileSize, Pair::SourceFileName, Pair::DestinationFileName, Pair::SourceFileLastWriteTime});
    if (linkedFetched) {
        pairs.append({Pair::LinkedSourceFileSize, Pair::LinkedSourceFileName, Pair::LinkedDestinationFileName,
                      Pair::LinkedSourceFileLastWriteTime});
    }
    return written(*this, QStringLiteral("GOT"), pairs);
}
