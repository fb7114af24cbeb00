/*
 * Grows the feed as one string, m_xml, beside m_itemList, which gathers an rdf:li reference for
 * each added item. CreateHeader replaces the first, empties the second and leaves an empty "items"
 * element; AddItem extends both; AppendFooter puts the references into that element and closes the
 * root; WriteToFile encodes the result. The calls belong in that order: m_status records the stage
 * reached, but no method here tests it.
 */
#include "newsmodel/cRSSWriter.h"

#include "common/TimeFunctions.h"
#include "common/HtmlToText.h"

#include <QSaveFile>
#include <QStringList>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// XML 1.0 has no way at all to carry these, not even as references.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// A double quote needs a reference only inside an attribute value, which attribute() encloses in
// double quotes; in element text it stays plain.
QString escaped(const QString &text, bool attribute)
{
    QString result;
    result.reserve(text.size() + 16);
    // Going by code point joins a surrogate pair into one value, so a character above FFFF is kept
    // whole instead of being dropped as two surrogates.
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case U'&':
            result += QLatin1String("&amp;");
            break;
        case U'<':
            result += QLatin1String("&lt;");
            break;
        case U'>':
            result += QLatin1String("&gt;");
            break;
        case U'"':
            result += attribute ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        default:
            if (isXmlCharacter(c))
                result += QString::fromUcs4(&c, 1);
        }
    }
    return result;
}

QString attribute(const QString &value)
{
    return QLatin1Char('"') + escaped(value, true) + QLatin1Char('"');
}

// A value with markup in it is read as HTML and written as its plain text.
QString element(const QString &name, const QString &value)
{
    // Either bracket alone sends the value through the HTML reader. Escaping comes afterwards,
    // because the plain text taken from HTML can itself hold & or <.
    const QString text = value.contains(QLatin1Char('<')) || value.contains(QLatin1Char('>'))
                             ? HtmlToPlainText(value)
                             : value;
    return QLatin1Char('<') + name + QLatin1Char('>') + escaped(text, false) + QLatin1String("</") + name
           + QLatin1Char('>') + kLineBreak;
}

QStringList entries(const QString &list)
{
    // Splitting an empty string would give one empty entry, hence the separate case: "" counts 0,
    // "a" counts 1 and "a||b" counts 3, the middle one empty.
    return list.isEmpty() ? QStringList() : list.split(QLatin1Char('|'));
}

// One "dc:creator" per position of the two lists; false, with nothing appended, when they differ in length.
bool appendAuthors(QString &text, const QString &names, const QString &emails)
{
    const QStringList nameList = entries(names);
    const QStringList emailList = entries(emails);
    // Compared before text is touched, so a failure leaves nothing to undo. Names "Ann|Bob" with
    // e-mails "|b" pass as 2 against 2, but "Ann" with "" fails as 1 against 0.
    if (nameList.size() != emailList.size())
        return false;
    for (qsizetype i = 0; i < nameList.size(); ++i) {
        const QString &name = nameList[i];
        const QString &email = emailList[i];
        QString creator;
        if (!name.isEmpty() && !email.isEmpty())
            creator = name + QLatin1String(" (mailto:") + email + QLatin1Char(')');
        else if (!name.isEmpty())
            creator = name;
        else if (!email.isEmpty())
            creator = QLatin1String("mailto:") + email;
        text += QLatin1String("<dc:creator>") + escaped(creator, false) + QLatin1String("</dc:creator>");
    }
    return true;
}

QString gmtDate(const QDateTime &date)
{
    QString text = TimeFunctions::FormatDate(date, QStringLiteral("yyyy-mm-dd"), dlEnglish);
    const QTime time = date.time();
    // Midnight is taken as a date without a time: 14:05:09 adds "T14:05:09Z", 00:00:00 adds
    // nothing. The reading is not converted, so it must already be GMT for the Z to hold.
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += QLatin1Char('T') + TimeFunctions::FormatDate(date, QStringLiteral("hh:nn:ss"), dlEnglish)
                + QLatin1Char('Z');
    return text;
}

// ISO-8859-1 bytes; every other character as a decimal character reference.
QByteArray latin1WithReferences(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        // Below 100 hex the code point equals the ISO-8859-1 byte; U+2019 becomes &#8217;. This
        // must run after escaping, or the & of the reference would be escaped too.
        if (c < 0x100)
            bytes += char(c);
        else
            bytes += "&#" + QByteArray::number(quint32(c)) + ';';
    }
    return bytes;
}

} // namespace

cRSSWriter::cRSSWriter()
{
    ClearRSS();
}

QString cRSSWriter::FurtherReadingNamespace()
{
    return QStringLiteral("urn:quensor:rss:further-reading");
}

QString cRSSWriter::KeywordsNamespace()
{
    return QStringLiteral("urn:quensor:rss:keywords");
}

bool cRSSWriter::CreateHeader()
{
    if (m_title.isEmpty() || m_description.isEmpty() || m_siteURL.isEmpty())
        return false;

    // Built in a local string, so that the return on unequal author lists further down leaves the
    // previous document in place.
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><rdf:RDF") + kLineBreak;
    doc += QLatin1String(" xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"") + kLineBreak;
    doc += QLatin1String(" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"") + kLineBreak;
    doc += QLatin1String(" xmlns:fr=") + attribute(FurtherReadingNamespace()) + kLineBreak;
    doc += QLatin1String(" xmlns:pa=") + attribute(KeywordsNamespace()) + kLineBreak;
    doc += QLatin1String(" xmlns=\"http://purl.org/rss/1.0/\">") + kLineBreak;

    doc += QLatin1String("<channel rdf:about=") + attribute(m_siteURL) + QLatin1Char('>');
    doc += element(QStringLiteral("title"), m_title);
    doc += element(QStringLiteral("link"), m_siteURL);
    doc += element(QStringLiteral("description"), m_description);
    doc += element(QStringLiteral("language"), QStringLiteral("en-gb"));
    doc += element(QStringLiteral("lastBuildDate"),
                   TimeFunctions::FormatDate(TimeFunctions::UtcNow(), QStringLiteral("ddd, dd mmm yy hh:nn:ss"),
                                             dlEnglish)
                       + QLatin1String(" GMT"));
    if (!m_copyright.isEmpty())
        doc += element(QStringLiteral("copyright"), m_copyright);
    if (!m_furtherReading.isEmpty())
        doc += element(QStringLiteral("fr:url"), m_furtherReading);
    if (!m_authorsNames.isEmpty() && !appendAuthors(doc, m_authorsNames, m_authorsEmails))
        return false;
    if (!m_imageURL.isEmpty())
        doc += QLatin1String("<image rdf:resource=") + attribute(m_imageURL) + QLatin1String(" />");
    // This empty element is the slot that AppendFooter later finds by its closing tag.
    doc += element(QStringLiteral("items"), QString());
    doc += QLatin1String("</channel>");
    if (!m_imageURL.isEmpty()) {
        doc += QLatin1String("<image rdf:about=") + attribute(m_imageURL) + QLatin1Char('>');
        doc += element(QStringLiteral("title"), m_title);
        doc += element(QStringLiteral("url"), m_imageURL);
        doc += element(QStringLiteral("link"), m_siteURL);
        doc += QLatin1String("</image>");
    }

    // Nothing can fail from here on. Old references go with the old document, or the new footer
    // would list items it lacks.
    m_xml = doc;
    m_itemList.clear();
    m_status = rwsHeader;
    return true;
}

bool cRSSWriter::AddItem(const QString &sTitle, const QString &sDescr, const QString &sURL,
                         const QDateTime &dtGMTDate, const QString &sCategory, const QString &sKeywords,
                         const QString &sAuthorNames, const QString &sAuthorEmails)
{
    Q_UNUSED(sCategory)
    if (sTitle.isEmpty() || sDescr.isEmpty() || sURL.isEmpty())
        return false;

    QString item = QLatin1String("<item rdf:about=") + attribute(sURL) + QLatin1Char('>');
    item += element(QStringLiteral("title"), sTitle);
    item += element(QStringLiteral("description"), sDescr);
    item += element(QStringLiteral("link"), sURL);
    const std::optional<double> serial = TimeFunctions::ToDateSerial(dtGMTDate);
    if (serial && *serial > 0)
        item += element(QStringLiteral("dc:date"), gmtDate(dtGMTDate));
    if (!sKeywords.isEmpty())
        item += element(QStringLiteral("pa:keywords"), sKeywords);
    if (!sAuthorNames.isEmpty() && !appendAuthors(item, sAuthorNames, sAuthorEmails))
        return false;
    item += QLatin1String("</item>");

    // Text and reference are added together, after the last check, so the footer lists exactly the
    // items written. Both carry sURL, which links them.
    m_xml += item;
    m_itemList += QLatin1String("<rdf:li rdf:resource=") + attribute(sURL) + QLatin1String(" />") + kLineBreak;
    m_status = rwsItems;
    return true;
}

bool cRSSWriter::AppendFooter()
{
    QString doc = m_xml + QLatin1String("</rdf:RDF>");
    // The first match is the channel's own slot: a < in a supplied text has been escaped and
    // cannot form this tag.
    const qsizetype items = doc.indexOf(QLatin1String("</items>"));
    if (items < 0)
        return false;
    doc.insert(items, QLatin1String("<rdf:Seq>") + kLineBreak + m_itemList + QLatin1String("</rdf:Seq>") + kLineBreak);
    m_xml = doc;
    m_status = rwsComplete;
    return true;
}

bool cRSSWriter::WriteToFile(const QString &sFileName) const
{
    if (sFileName.isEmpty())
        return false;
    // QSaveFile writes to a temporary file that commit() moves over the target, so the early
    // returns leave an existing file as it was.
    QSaveFile file(sFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = latin1WithReferences(m_xml + kLineBreak);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void cRSSWriter::ClearRSS()
{
    // Only the output is reset; the title, site address and other channel settings stay for the
    // next CreateHeader.
    m_xml.clear();
    m_itemList.clear();
    m_status = rwsEmpty;
}
