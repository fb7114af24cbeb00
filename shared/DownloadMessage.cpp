/*
 * Converts between a DownloadMessage and its key=value text, driven by one table that ties each
 * pair to its key and its field. Read walks the whole table to fill a message. RequestText and
 * ResultText only choose which pairs go and in what order, then leave the writing to the shared
 * helper. A new pair needs an enumerator, a field and a table row, and a place in the result's
 * list if it is to be sent back.
 */
#include "shared/DownloadMessage.h"

#include "common/KeyValueText.h"
#include "common/TextFunctions.h"

#include <algorithm>
#include <iterator>

namespace {

using Pair = DownloadMessage::Pair;

// A pair, its key and the message's field it is written from and read into: a text or a number field;
// PassiveMode, the one flag, has neither.
struct Field
{
    Pair pair;
    QLatin1String key;
    // At most one of the two member pointers is set in a row; valueOf and Read test the text
    // pointer first, then the number.
    QString DownloadMessage::*text = nullptr;
    qint32 DownloadMessage::*number = nullptr;
};

// The row order does not affect what is sent, since written follows the caller's list. A row with
// neither pointer is treated as PassiveMode, so a second flag could not be added by a row alone.
const Field kFields[] = {
    {Pair::Type, QLatin1String("Type"), &DownloadMessage::Type},
    {Pair::Reference, QLatin1String("Reference"), &DownloadMessage::Reference},
    {Pair::StoryReference, QLatin1String("StoryReference"), nullptr, &DownloadMessage::StoryReference},
    {Pair::SourceFileSize, QLatin1String("SourceFileSize"), nullptr, &DownloadMessage::SourceFileSize},
    {Pair::SourceFileName, QLatin1String("SourceFileName"), &DownloadMessage::SourceFileName},
    {Pair::DestinationFileName, QLatin1String("DestinationFileName"), &DownloadMessage::DestinationFileName},
    {Pair::SourceFileLastWriteTime, QLatin1String("SourceFileLastWriteTime"),
     &DownloadMessage::SourceFileLastWriteTime},
    {Pair::LinkedSourceFileSize, QLatin1String("LinkedSourceFileSize"), nullptr,
     &DownloadMessage::LinkedSourceFileSize},
    {Pair::LinkedSourceFileName, QLatin1String("LinkedSourceFileName"), &DownloadMessage::LinkedSourceFileName},
    {Pair::LinkedDestinationFileName, QLatin1String("LinkedDestinationFileName"),
     &DownloadMessage::LinkedDestinationFileName},
    {Pair::LinkedSourceFileLastWriteTime, QLatin1String("LinkedSourceFileLastWriteTime"),
     &DownloadMessage::LinkedSourceFileLastWriteTime},
    {Pair::Username, QLatin1String("Username"), &DownloadMessage::Username},
    {Pair::Password, QLatin1String("Password"), &DownloadMessage::Password},
    {Pair::PassiveMode, QLatin1String("PassiveMode")},
};

const Field &fieldOf(Pair pair)
{
    // The result is dereferenced without a test for the end, so every Pair enumerator must have
    // its row in kFields.
    return *std::find_if(std::begin(kFields), std::end(kFields),
                         [pair](const Field &field) { return field.pair == pair; });
}

QString valueOf(const DownloadMessage &message, const Field &field)
{
    if (field.text)
        return message.*field.text;
    if (field.number)
        return QString::number(message.*field.number);
    return message.PassiveMode ? QStringLiteral("1") : QStringLiteral("0");
}

QString written(const DownloadMessage &message, const QString &word, const QList<Pair> &pairs)
{
    KeyValueText text(word);
    for (const Pair pair : pairs)
        text.Add(fieldOf(pair).key, valueOf(message, fieldOf(pair)));
    return text.Text();
}

} // namespace

bool DownloadMessage::IsRequest(const QString &text)
{
    // The first section ends at the first blank: "get Type=HTTP" is a request, while a text that
    // begins with a blank has an empty first word and is not.
    return text.section(QLatin1Char(' '), 0, 0).toUpper() == QLatin1String("GET");
}

DownloadMessage DownloadMessage::Read(const QString &text)
{
    // The leading word is not checked here, so a request and a result are read alike; IsRequest
    // tells them apart.
    const KeyValueText pairs(text);
    DownloadMessage message;
    for (const Field &field : kFields) {
        if (field.text)
            message.*field.text = pairs.Value(field.key);
        else if (field.number)
            message.*field.number = pairs.Number(field.key);
        else
            message.PassiveMode = TextFunctions::LeadingNumber(pairs.Value(field.key)) != 0.0;
    }
    return message;
}

QString DownloadMessage::RequestText(const QList<Pair> &pairs, bool withPassword) const
{
    QList<Pair> sent = pairs;
    // Works on a copy, so the caller's list keeps its Password entry for the text that is really
    // sent.
    if (!withPassword)
        sent.removeAll(Pair::Password);
    return written(*this, QStringLiteral("GET"), sent);
}

QString DownloadMessage::ResultText(bool linkedFetched) const
{
    // Username, Password and PassiveMode are not in this list, so the result has no login pairs
    // even when the message holds them.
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
