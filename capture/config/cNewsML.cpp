#include "capture/config/cNewsML.h"
#include "capture/config/CaptureRegistryKey.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include "capture/config/NewsMLReading.h"
#include "capture/config/XmlPath.h"
#include "capture/config/XmlWellFormed.h"
#include "capture/config/cNewsMLItem.h"
#include "common/DebugLog.h"
#include "common/TimeFunctions.h"
#include "platform/ini/IniDocument.h"
#include "platform/registry/Registry.h"
#include "platform/text/AnsiText.h"

using newsmlreading::ReadFailure;
using newsmlreading::requiredAttribute;
using xmlpath::selectNodes;
using xmlpath::selectSingleNode;

namespace {

// Enough for any real package; a chain of packages that refer to each other many times over stops here.
constexpr int kMaxPackageReferences = 1000;

// No parse_doctype: the DOCTYPE is skipped whole, so its entities are never declared, let alone
// expanded, and an "&name;" that refers to one stays as written. pugixml never loads external files.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_doctype;

// The declared encoding of an 8-bit document, lower-cased; "" when it declares none.
QString declaredEncoding(const QByteArray &bytes)
{
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*\\bencoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const QString head = QString::fromLatin1(bytes.left(256));
    const QRegularExpressionMatch match = declaration.match(head);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

constexpr qint64 kDefaultTextLimitMB = 50;

// A reader is made for every story, and reading the setting each time would cost a good part of
// reading a small story: it is kept for a second, and read again at once after this program saves a
// setting (another program's change waits at most that second).
constexpr qint64 kTextLimitKeptMs = 1000;

qint64 textLimitSetting()
{
    struct Kept
    {
        QMutex mutex;
        QString hive;
        quint64 saves = 0;
        QElapsedTimer age;
        qint64 bytes = 0;
    };
    static Kept kept;
    const QString hive = platform::Registry::hiveFile(platform::Hive::Machine);
    const quint64 saves = platform::IniDocument::savedCount();
    QMutexLocker locker(&kept.mutex);
    if (kept.age.isValid() && kept.age.elapsed() < kTextLimitKeptMs && kept.saves == saves && kept.hive == hive)
        return kept.bytes;
    const qint64 megabytes = platform::Registry::readNumber(platform::Hive::Machine, kCaptureKey,
                                                            QStringLiteral("NewsMLTextLimitMB"), kDefaultTextLimitMB);
    kept.bytes = (megabytes > 0 ? megabytes : kDefaultTextLimitMB) * 1024 * 1024;
    kept.hive = hive;
    kept.saves = saves;
    kept.age.start();
    return kept.bytes;
}

// The document as UTF-8, which is all that the parser and the well-formedness check are given. Wire
// services often declare Latin-1 and send Windows-1252, its superset: both are read as the latter, so that
// curly quotes and dashes survive. A document in UTF-16 or UTF-32 (told by its byte order mark or its
// first "<") is converted; false when it does not decode.
bool asUtf8(const QByteArray &bytes, QByteArray &utf8)
{
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes, u'<');
    if (encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decoder(*encoding);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return false;
        utf8 = text.toUtf8();
        return true;
    }
    const QString declared = declaredEncoding(bytes);
    if (declared == QLatin1String("windows-1252") || declared == QLatin1String("cp1252")
        || declared == QLatin1String("iso-8859-1") || declared == QLatin1String("latin1"))
        utf8 = platform::fromAnsi(bytes).toUtf8();
    else
        utf8 = bytes;
    return true;
}

// The position of the first surrogate that stands alone (which no encoding can write), or -1.
qsizetype loneSurrogate(const QString &text)
{
    const char16_t *const begin = QStringView(text).utf16();
    const char16_t *const end = begin + text.size();
    const auto isSurrogate = [](char16_t c) { return (c & 0xF800) == 0xD800; };
    // Most texts hold no surrogate at all: blocks without one are passed over first (a loop without an
    // early exit, which the compiler checks many characters at a time), then the pairs from there.
    constexpr std::ptrdiff_t kBlock = 64;
    const char16_t *start = begin;
    while (end - start >= kBlock) {
        unsigned found = 0;
        for (std::ptrdiff_t i = 0; i < kBlock; ++i)
            found |= unsigned(isSurrogate(start[i]));
        if (found)
            break;
        start += kBlock;
    }
    for (const char16_t *c = std::find_if(start, end, isSurrogate); c != end; ++c) {
        if (QChar::isHighSurrogate(*c) && c + 1 != end && QChar::isLowSurrogate(c[1]))
            ++c;
        else if (QChar::isSurrogate(*c))
            return c - begin;
    }
    return -1;
}

// Reads a file that must be a regular one. It is opened without blocking before it is looked at, so a
// FIFO or a device put in its place can neither stall the open nor be read.
bool readRegularFile(const QString &path, QByteArray &bytes, QString &reason)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        reason = errno == ENOENT || errno == ENOTDIR ? QStringLiteral("File was not found")
                                                     : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        reason = QStringLiteral("not a regular file");
        return false;
    }
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        reason = file.errorString();
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return false;
    }
    return true;
}

// The line (from 1) that holds offset, and its text.
void lineAt(const QByteArray &bytes, qsizetype offset, int &line, QString &lineText)
{
    offset = qBound<qsizetype>(0, offset, bytes.size());
    line = 1 + int(bytes.left(offset).count('\n'));
    // From -1, lastIndexOf would search from the end.
    const qsizetype start = offset > 0 ? bytes.lastIndexOf('\n', offset - 1) + 1 : 0;
    qsizetype end = bytes.indexOf('\n', offset);
    if (end < 0)
        end = bytes.size();
    lineText = QString::fromUtf8(bytes.mid(start, end - start)).trimmed();
}

// Days since 30 December 1899 of a calendar date given as numbers that may be out of range: a month or
// day beyond its range rolls over into the following month or year, 0 rolls back. Years 0 to 29 are
// 2000 to 2029 and 30 to 99 are 1930 to 1999.
qint32 dayNumber(int year, int month, int day)
{
    if (year < 30)
        year += 2000;
    else if (year < 100)
        year += 1900;
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    return qint32(QDate(1899, 12, 30).daysTo(date));
}

// The number that count characters of digits from from spell; 0 when they are not all digits (a "Z"
// among them) or there are none. A date's few digits are gathered without a text of their own.
int digitsValue(std::string_view digits, std::size_t from, std::size_t count)
{
    const std::string_view part = from < digits.size() ? digits.substr(from, count) : std::string_view();
    int value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

cNewsML::cNewsML() : textLimit(textLimitSetting()) {}

cNewsML::~cNewsML() = default;

bool cNewsML::parseDocument(const QByteArray &bytes, bool fromText, QString &failure)
{
    m_document = std::make_unique<pugi::xml_document>();
    QByteArray buffer;
    if (fromText) {
        buffer = bytes;
    } else if (!asUtf8(bytes, buffer)) {
        failure = QStringLiteral("XML Parser reported: 'the text does not decode in its encoding' in '' on line 0");
        return false;
    }
    // The conforming parser decides whether the document is XML; pugixml builds the tree that is read.
    QString reason;
    qsizetype offset = 0;
    qint64 line = 0;
    if (const std::optional<xmlwellformed::Fault> fault = xmlwellformed::check(buffer)) {
        reason = fault->reason;
        offset = fault->offset;
        line = fault->line;
    } else {
        const pugi::xml_parse_result result =
            m_document->load_buffer(buffer.constData(), size_t(buffer.size()), kParseOptions, pugi::encoding_utf8);
        if (result)
            return true;
        reason = QString::fromUtf8(result.description());
        offset = qsizetype(result.offset);
    }
    // Nothing of a broken document is read: pugixml keeps what it read before the fault.
    m_document = std::make_unique<pugi::xml_document>();
    int counted = 0;
    QString lineText;
    lineAt(buffer, offset, counted, lineText);
    if (line <= 0)
        line = counted;
    failure = QStringLiteral("XML Parser reported: '%1' in '%2' on line %3").arg(reason, lineText).arg(line);
    return false;
}

void cNewsML::chargeText(qsizetype characters)
{
    m_textLeft -= characters;
    if (m_textLeft < 0)
        throw ReadFailure{QStringLiteral("the text of the document grows past the limit of %1 characters")
                              .arg(textLimit)};
}

bool cNewsML::LoadFromXML(const QString &sXML)
{
    WriteDebugLog(QStringLiteral("Start LoadFromXML"), 5, qnIndent);
    try {
        if (m_filesBeingRead.isEmpty())
            m_referencesLeft = kMaxPackageReferences;
        QString failure;
        const qsizetype lone = loneSurrogate(sXML);
        if (lone >= 0) {
            m_document = std::make_unique<pugi::xml_document>();
            failure = QStringLiteral("XML Parser reported: 'invalid character' in '%1' on line %2")
                          .arg(sXML.mid(qMax<qsizetype>(0, lone - 40), 80).toHtmlEscaped())
                          .arg(1 + sXML.left(lone).count(QLatin1Char('\n')));
        }
        if (!failure.isEmpty() || !parseDocument(sXML.toUtf8(), true, failure)) {
            WriteDebugLog(QStringLiteral("Finish LoadFromXML  - ") + failure, 5, qnOutdent);
            return false;
        }
        m_documentFolder.clear();
        const bool result = prvLoad();
        WriteDebugLog(QStringLiteral("Finish LoadFromXML"), 5, qnOutdent);
        return result;
    } catch (const std::exception &error) {
        WriteDebugLog(QStringLiteral("Finish LoadFromXML  - error : ") + QString::fromLocal8Bit(error.what()), 5,
                      qnOutdent);
    } catch (...) {
        WriteDebugLog(QStringLiteral("Finish LoadFromXML  - error : unknown"), 5, qnOutdent);
    }
    return false;
}

bool cNewsML::LoadFromFile(const QString &XMLFile)
{
    WriteDebugLog(QStringLiteral("Start LoadFromFile with file ") + XMLFile, 5, qnIndent);
    try {
        if (m_filesBeingRead.isEmpty())
            m_referencesLeft = kMaxPackageReferences;
        const QFileInfo info(XMLFile);
        QString failure;
        QByteArray bytes;
        QString reason;
        if (!readRegularFile(XMLFile, bytes, reason)) {
            m_document = std::make_unique<pugi::xml_document>();
            failure = QStringLiteral("XML Parser reported: '%1' in '' on line 0").arg(reason);
        } else {
            parseDocument(bytes, false, failure);
        }
        if (!failure.isEmpty()) {
            WriteDebugLog(QStringLiteral("Finish LoadFromFile  - ") + failure, 5, qnOutdent);
            return false;
        }
        XMLFilePath = XMLFile;
        m_documentFolder = info.absolutePath();
        m_filesBeingRead.append(info.canonicalFilePath());
        bool result = false;
        try {
            result = prvLoad();
        } catch (...) {
            m_filesBeingRead.removeLast();
            throw;
        }
        m_filesBeingRead.removeLast();
        WriteDebugLog(QStringLiteral("Finish LoadFromFile"), 5, qnOutdent);
        return result;
    } catch (const std::exception &error) {
        WriteDebugLog(QStringLiteral("Finish LoadFromFile  - error : ") + QString::fromLocal8Bit(error.what()), 5,
                      qnOutdent);
    } catch (...) {
        WriteDebugLog(QStringLiteral("Finish LoadFromFile  - error : unknown"), 5, qnOutdent);
    }
    return false;
}

std::shared_ptr<cNewsMLItem> cNewsML::newsItem(qint32 Index) const
{
    if (Index < 1 || Index > NewsItemCount || Index > qint32(m_items.size()))
        return nullptr;
    return m_items[size_t(Index - 1)];
}

bool cNewsML::prvLoad()
{
    if (!m_document)
        return false;
    // The names are compared in their letter case: "newsml" or "NewsMessage" is not recognised. A G2
    // document element is known by its namespace and name, whatever its prefix ("ns0:newsMessage").
    const pugi::xml_node root = m_document->document_element();
    if (!root)
        return false;
    if (std::strcmp(root.name(), "NewsML") == 0)
        return prvLoadNewsMLv1();
    const std::string_view name = xmlpath::localName(root);
    if ((name == "newsMessage" || name == "newsItem") && xmlpath::NamespaceScope().enter(root))
        return prvLoadNewsMLG2();
    return false;
}

void cNewsML::AddNewsItem(const std::shared_ptr<cNewsMLItem> &item)
{
    if (newsmlreading::logsReading())
        WriteDebugLog(QStringLiteral("Start AddNewsItem - ") + LoggedItemText(item->Title), 5, qnIndent);
    m_items.push_back(item);
    NewsItemCount += 1;
    WriteDebugLog(QStringLiteral("Finish AddNewsItem"), 5, qnOutdent);
}

bool cNewsML::prvLoadNewsMLv1()
{
    WriteDebugLog(QStringLiteral("Start prvLoadNewsMLv1"), 5, qnIndent);
    try {
        const pugi::xml_node document = *m_document;
        auto item = std::make_shared<cNewsMLItem>();
        m_textLeft = textLimit;

        // An item its agency cancelled or withheld is read as any other, and marked so that it is not filed.
        if (const pugi::xml_node status = selectSingleNode(document, "//NewsManagement/Status[@FormalName]")) {
            item->WithdrawnStatus = newsmlreading::withdrawingStatus(requiredAttribute(status, "FormalName"));
            if (!item->WithdrawnStatus.isEmpty())
                WriteDebugLog(QStringLiteral("Status:") + item->WithdrawnStatus, 5);
        }

        // An empty HeadLine is an empty title: the slug line stands in only for a missing one.
        if (const pugi::xml_node headline = selectSingleNode(document, "//NewsLines/HeadLine"))
            item->Title = xmlpath::text(headline);
        else if (const pugi::xml_node slugline = selectSingleNode(document, "//NewsLines/SlugLine"))
            item->Title = xmlpath::text(slugline);
        else
            item->Title = QStringLiteral("Unknown Title");

        // The body is the first text ContentItem that plays no role (a role marks a caption or the like).
        for (const pugi::xml_node &contentItem : selectNodes(document, "//NewsComponent/ContentItem")) {
            if (contentItem.child("Role"))
                continue;
            const pugi::xml_node dataContent = contentItem.child("DataContent");
            if (!selectSingleNode(contentItem, "MediaType[@FormalName='Text']") || !dataContent)
                continue;
            item->Body = xmlpath::blockText(dataContent);
            chargeText(item->Body.size());
            break;
        }

        if (const pugi::xml_node comment = selectSingleNode(document, "//NewsComponent/Comment"))
            item->Body = QStringLiteral("Comment: ") + xmlpath::text(comment) + QStringLiteral("\r\n") + item->Body;

        if (const pugi::xml_node id = selectSingleNode(document, "//Identification/NewsIdentifier/NewsItemId"))
            item->ExternalRef = xmlpath::text(id);
        if (const pugi::xml_node revision = selectSingleNode(document, "//Identification/NewsIdentifier/RevisionId"))
            item->itemVersion = xmlpath::text(revision);

        if (const pugi::xml_node created = selectSingleNode(document, "//NewsManagement/FirstCreated")) {
            item->XMLDate = xmlpath::text(created);
            item->CreateDate = newsmlreading::toDate(ParseXMLDate(item->XMLDate));
        }

        if (const pugi::xml_node byline = selectSingleNode(document, "//NewsComponent/NewsLines/ByLine"))
            item->Author = xmlpath::text(byline);
        if (item->Author.isEmpty()) {
            if (const pugi::xml_node provider = selectSingleNode(document, "//Identification/NewsIdentifier/ProviderId"))
                item->Author = xmlpath::text(provider);
        }

        item->Priority = 1;
        if (const pugi::xml_node priority = selectSingleNode(document, "NewsML/NewsEnvelope/Priority[@FormalName]"))
            item->Priority = newsmlreading::wholeNumber(requiredAttribute(priority, "FormalName"));
        else if (const pugi::xml_node urgency = selectSingleNode(document, "NewsML/NewsItem/NewsManagement/Urgency"))
            item->Priority = newsmlreading::wholeNumber(requiredAttribute(urgency, "FormalName"));

        if (const pugi::xml_node outWords = selectSingleNode(
                document, "//NewsComponent/DescriptiveMetadata/Property[@FormalName='Out Words']"))
            item->OutWords = requiredAttribute(outWords, "Value");

        if (const pugi::xml_node category = selectSingleNode(
                document, "//NewsComponent/DescriptiveMetadata/Property[@FormalName='Category']"))
            item->Category = requiredAttribute(category, "Value");
        else if (const pugi::xml_node topic = selectSingleNode(
                     document, "//NewsComponent/TopicSet/Topic/FormalName[@Scheme='MediaCategory']"))
            item->Category = xmlpath::text(topic);

        for (const pugi::xml_node &mediaType :
             selectNodes(document, "//NewsComponent/ContentItem/MediaType[@FormalName='Audio']"))
            item->AddAudioFile(requiredAttribute(mediaType.parent(), "Href"));

        // A photo counts when the element before its ContentItem (its Role) names a full picture; a
        // thumbnail or the like is passed over.
        for (const pugi::xml_node &mediaType :
             selectNodes(document, "//NewsComponent/ContentItem/MediaType[@FormalName='Photo']")) {
            const pugi::xml_node contentItem = mediaType.parent();
            const pugi::xml_node before = contentItem.previous_sibling();
            if (!before || before.type() != pugi::node_element)
                throw ReadFailure{QStringLiteral("no element before a photo's ContentItem")};
            const QString role = requiredAttribute(before, "FormalName").toLower();
            if (role == QLatin1String("preview") || role == QLatin1String("main") || role == QLatin1String("photo")
                || role == QLatin1String("image"))
                item->AddImageFile(requiredAttribute(contentItem, "Href"));
        }

        AddNewsItem(item);
        m_document.reset();
        WriteDebugLog(QStringLiteral("Finish prvLoadNewsMLv1"), 5, qnOutdent);
        return true;
    } catch (const ReadFailure &failure) {
        WriteDebugLog(QStringLiteral("Finish prvLoadNewsMLv1, error ") + failure.description, 5, qnOutdent);
    }
    return false;
}

TimeStamp cNewsML::ParseXMLDate(const QString &text)
{
    WriteDebugLog(QStringLiteral("Start ParseXMLDate"), 5, qnIndent);
    const QString upper = text.toUpper();
    TimeStamp stamp;
    stamp.Seconds = 0;

    // A date alone is that date at midnight. Read by the general rules below, "2024-03-05" would be the
    // time 20:24 with an offset of minus 3 hours 5 minutes.
    static const QRegularExpression dateAlone(
        QStringLiteral("^\\s*(\\d{4})-?(\\d{2})-?(\\d{2})\\s*(Z|[+-]\\d{2}(:?\\d{2})?)?\\s*$"));
    if (!upper.contains(QLatin1Char('T'))) {
        const QRegularExpressionMatch match = dateAlone.match(upper);
        if (match.hasMatch()) {
            stamp.Day = dayNumber(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
            WriteDebugLog(QStringLiteral("Finish ParseXMLDate"), 5, qnOutdent);
            return stamp;
        }
    }

    enum class Mode { None, Date, Time, Zone };
    Mode mode = Mode::Time;
    if (upper.contains(QLatin1Char('T'))) {
        mode = Mode::Date;
        stamp.Day = 0;
    } else {
        stamp.Day = TimeFunctions::ToTimeStamp(QDateTime::currentDateTime()).Day;
    }
    std::string dateDigits, timeDigits, zone;
    bool negative = false;
    for (const QChar c : upper) {
        if (c >= u'0' && c <= u'9') {
            const char digit = char(c.unicode());
            if (mode == Mode::Date)
                dateDigits += digit;
            else if (mode == Mode::Time && timeDigits.size() < 6)
                timeDigits += digit; // fractions of a second are dropped
            else if (mode == Mode::Zone)
                zone += digit;
        } else if (c == u'T') {
            mode = Mode::Time;
        } else if (c == u'+') {
            mode = Mode::Zone;
            negative = false;
        } else if (c == u'-') {
            if (mode != Mode::Date) {
                mode = Mode::Zone;
                negative = true;
            }
        } else if (c == u'Z') {
            mode = Mode::None;
            zone += 'Z';
        }
    }

    if (dateDigits.size() == 8)
        stamp.Day = dayNumber(digitsValue(dateDigits, 0, 4), digitsValue(dateDigits, 4, 2),
                              digitsValue(dateDigits, 6, 2));
    else if (dateDigits.size() == 6)
        stamp.Day = dayNumber(digitsValue(dateDigits, 0, 2), digitsValue(dateDigits, 2, 2),
                              digitsValue(dateDigits, 4, 2));

    if (timeDigits.size() == 6)
        stamp.Seconds = float(digitsValue(timeDigits, 0, 2) * 3600 + digitsValue(timeDigits, 2, 2) * 60
                              + digitsValue(timeDigits, 4, 2));
    else if (timeDigits.size() == 4)
        stamp.Seconds = float(digitsValue(timeDigits, 0, 2) * 3600 + digitsValue(timeDigits, 2, 2) * 60);

    // The zone text holds the offset's digits (its colon dropped) and any "Z".
    std::size_t digits = 0;
    while (digits < zone.size() && zone[digits] >= '0' && zone[digits] <= '9')
        ++digits;
    const int zoneNumber = digitsValue(zone, 0, qMin<std::size_t>(digits, 9));
    int offset = 0;
    if (zoneNumber > 0) {
        if (zone.size() == 4)
            offset = digitsValue(zone, 0, 2) * 3600 + digitsValue(zone, 2, 2) * 60;
        else if (zone.size() == 1 || zone.size() == 2)
            offset = digitsValue(zone, 0, 2) * 3600;
    }
    if (offset != 0)
        stamp = TimeFunctions::AddSeconds(stamp, negative ? offset : -offset);

    // Every form is UTC by now, a zero offset ("+0000", "+00:00") as much as "Z", so every one is
    // turned into local time.
    stamp = newsmlreading::utcToLocal(stamp);
    WriteDebugLog(QStringLiteral("Finish ParseXMLDate"), 5, qnOutdent);
    return stamp;
}
