// The highlight words of a news database and the story style sheet.
#include "newsmodel/cNewsDBSettings.h"

#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "platform/font/FontStyle.h"

#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>

#include <vector>

namespace {

const QString kHighlightWordsKey = QStringLiteral("Stories.HighlightWords");

bool isTagStart(const QString &text, qsizetype at)
{
    if (text.at(at) != QLatin1Char('<') || at + 1 >= text.size())
        return false;
    const QChar next = text.at(at + 1);
    return next.isLetter() || next == QLatin1Char('/') || next == QLatin1Char('!') || next == QLatin1Char('?');
}

bool isHighlightOpening(const QString &tag)
{
    static const QRegularExpression pattern(QStringLiteral("^<span\\s+class\\s*=\\s*([\"']?)highlight\\1\\s*>$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(tag).hasMatch();
}

bool isSpanOpening(const QString &tag)
{
    static const QRegularExpression pattern(QStringLiteral("^<span[\\s>]"), QRegularExpression::CaseInsensitiveOption);
    return pattern.match(tag).hasMatch();
}

bool isSpanClosing(const QString &tag)
{
    static const QRegularExpression pattern(QStringLiteral("^</span\\s*>$"), QRegularExpression::CaseInsensitiveOption);
    return pattern.match(tag).hasMatch();
}

// What a character of a text is to the highlight search.
enum class CharacterKind : unsigned char {
    Plain,        // story text, where an entry may be found and marked
    Markup,       // part of a tag or of an entity reference ("&amp;", "&#38;"): never searched
    Highlighted,  // story text inside an existing highlight span: found, but never marked again
};

// Sorts every character of text. A find inside markup would break it, and one inside a highlight span
// would nest a highlight inside another.
std::vector<CharacterKind> characterKinds(const QString &text)
{
    static const QRegularExpression entity(QStringLiteral("&(?:#\\d+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);"));
    std::vector<CharacterKind> kinds(size_t(text.size()), CharacterKind::Plain);
    int spanDepth = 0;   // > 0 inside a highlight span, counting the spans nested in it
    qsizetype at = 0;
    while (at < text.size()) {
        if (isTagStart(text, at)) {
            qsizetype end = text.indexOf(QLatin1Char('>'), at + 1);
            // A tag that never closes runs to the end: nothing after it is plain text that can be marked.
            if (end < 0)
                end = text.size() - 1;
            const QString tag = text.mid(at, end - at + 1);
            if (spanDepth > 0) {
                if (isSpanOpening(tag))
                    ++spanDepth;
                else if (isSpanClosing(tag))
                    --spanDepth;
            } else if (isHighlightOpening(tag)) {
                spanDepth = 1;
            }
            std::fill(kinds.begin() + at, kinds.begin() + end + 1, CharacterKind::Markup);
            at = end + 1;
            continue;
        }
        if (text.at(at) == QLatin1Char('&')) {
            const QRegularExpressionMatch match =
                entity.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch()) {
                std::fill(kinds.begin() + at, kinds.begin() + at + match.capturedLength(), CharacterKind::Markup);
                at += match.capturedLength();
                continue;
            }
        }
        if (spanDepth > 0)
            kinds[size_t(at)] = CharacterKind::Highlighted;
        ++at;
    }
    return kinds;
}

// Wraps every find of entry in plain text; true when entry stands in the text, marked now or before.
bool markEntry(QString &text, const QString &entry)
{
    const std::vector<CharacterKind> kinds = characterKinds(text);
    const auto allOf = [&kinds, &entry](qsizetype at, CharacterKind kind) {
        return std::all_of(kinds.begin() + at, kinds.begin() + at + entry.size(),
                           [kind](CharacterKind k) { return k == kind; });
    };
    std::vector<qsizetype> finds;
    bool alreadyMarked = false;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(entry, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        if (allOf(at, CharacterKind::Plain)) {
            finds.push_back(at);
            from = at + entry.size();
            continue;
        }
        if (allOf(at, CharacterKind::Highlighted))
            alreadyMarked = true;
        from = at + 1;
    }
    // From the last find back, so the positions of the earlier ones stay right.
    for (auto it = finds.rbegin(); it != finds.rend(); ++it) {
        text.insert(*it + entry.size(), cNewsDBSettings::HighlightClosing());
        text.insert(*it, cNewsDBSettings::HighlightOpening());
    }
    return alreadyMarked || !finds.empty();
}

QString styleRule(const FontStyle &font, const QString &className)
{
    QString rule = "." + className + "{";
    rule += " font-family: " + font.FontName() + ";";
    if (font.TextColour() > 0)
        rule += " color: " + GeneralFunctions::CssColour(quint32(font.TextColour())) + ";";
    switch (font.Size()) {
    case 1: rule += QStringLiteral(" font-size: xx-small;"); break;
    case 2: rule += QStringLiteral(" font-size: small;"); break;
    case 3: rule += QStringLiteral(" font-size: medium;"); break;
    case 4: rule += QStringLiteral(" font-size: large;"); break;
    case 5: rule += QStringLiteral(" font-size: x-large;"); break;
    case 6: rule += QStringLiteral(" font-size: xx-large;"); break;
    case 7: rule += QStringLiteral(" font-size: 300%;"); break;
    default: break;
    }
    if (font.Bold())
        rule += QStringLiteral(" font-weight: bold;");
    if (font.Italic())
        rule += QStringLiteral(" font-style: italic;");
    if (font.UnderLine() || font.StrikeThru()) {
        rule += QStringLiteral(" text-decoration: ");
        if (font.UnderLine())
            rule += QStringLiteral(" underline");
        if (font.StrikeThru())
            rule += QStringLiteral(" line-through ");
        rule += QLatin1Char(';');
    }
    return rule + "}";
}

QDateTime wholeMinutes(const QDateTime &date)
{
    return date.addMSecs(-(date.time().second() * 1000 + date.time().msec()));
}

} // namespace

QString cNewsDBSettings::HighlightOpening()
{
    return QStringLiteral("<span class=\"highlight\">");
}

QString cNewsDBSettings::HighlightClosing()
{
    return QStringLiteral("</span>");
}

bool cNewsDBSettings::HighlightListDue(const QDateTime &ReadAt, const QDateTime &Now)
{
    if (!ReadAt.isValid())
        return true;
    const qint64 seconds = wholeMinutes(ReadAt).secsTo(wholeMinutes(Now));
    // A clock set back must not keep an old list for ever.
    return seconds >= 5 * 60 || seconds < 0;
}

void cNewsDBSettings::readHighlightWords()
{
    m_highlightWords = DatabaseSetting(kHighlightWordsKey, QString()).toString();
    m_highlightWordsRead = QDateTime::currentDateTime();
    m_highlightWordsReadAt = m_highlightWordsRead.toMSecsSinceEpoch();
}

QString cNewsDBSettings::HighlightWords()
{
    // Asked at every save: less than a minute after the list was read it cannot be due yet, so the local
    // time is not worked out. A clock set back, or a minute gone, takes the full check.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_highlightWordsRead.isValid() && now >= m_highlightWordsReadAt && now - m_highlightWordsReadAt < 60 * 1000)
        return m_highlightWords;
    if (HighlightListDue(m_highlightWordsRead, QDateTime::currentDateTime()))
        readHighlightWords();
    return m_highlightWords;
}

void cNewsDBSettings::SetHighlightWords(const QString &HighlightWords)
{
    m_highlightWords = HighlightWords;
}

bool cNewsDBSettings::MarkHighlightWords(QString &Text)
{
    WriteDebugLog(QStringLiteral("Start cNewsDBSettings:MarkHighlightWords"), dbmMax, qnIndent);
    const QString list = HighlightWords();
    if (list.isEmpty()) {
        WriteDebugLog(QStringLiteral("Finish cNewsDBSettings:MarkHighlightWords (No highlight words)"), dbmMax,
                      qnOutdent);
        return false;
    }
    QString working = Text;
    const QStringList entries = list.split(QLatin1Char('|'));
    WriteDebugLog("Checking for " + QString::number(entries.size()) + " words", dbmNormal);
    bool found = false;
    for (const QString &entry : entries) {
        // An empty entry (two bars in a row, a bar at an end) would be found everywhere and never end.
        if (!entry.isEmpty() && markEntry(working, entry))
            found = true;
    }
    WriteDebugLog(QStringLiteral("Setting text with new highlit text"), dbmNormal);
    Text = working;
    WriteDebugLog(QStringLiteral("Finish cNewsDBSettings:MarkHighlightWords"), dbmMax, qnOutdent);
    return found;
}

bool cNewsDBSettings::SetupHTMLDoc(QTextDocument *HDocument) const
{
    if (!HDocument)
        return false;
    const QString storyRule = styleRule(*m_storyBodyFont, QStringLiteral("default"));
    const QString highlightRule = styleRule(*m_storyHighlightFont, QStringLiteral("highlight"));
    // The document cannot give its body a class after the fact: the body takes the default rule's
    // declarations instead, which is what the class would give it.
    const QString bodyRule = "body" + storyRule.mid(storyRule.indexOf(QLatin1Char('{')));
    HDocument->setDefaultStyleSheet(HDocument->defaultStyleSheet() + storyRule + "\n" + highlightRule + "\n"
                                    + bodyRule + "\n");
    return true;
}
