#include "capture/sources/cStoryTextCleanup.h"

#include "capture/config/cSourceText.h"
#include "common/DebugLog.h"
#include "common/GeneralFunctions.h"
#include "common/HtmlToText.h"
#include "newsmodel/cNewsStory.h"
#include "platform/font/FontStyle.h"

#include <QRegularExpression>

namespace {

constexpr int kRuleCount = 5;
constexpr int kLineWidth = 78;

bool isBlank(QChar c)
{
    return c == ' ' || c == '\t';
}

// Wraps the text of one paragraph in the font's markup.
QString fontWrapped(const QString &content, const FontStyle &font)
{
    QString open = QStringLiteral("<font color=\"") + GeneralFunctions::CssColour(quint32(font.TextColour())) + '"';
    if (font.Size() >= 1 && font.Size() <= 7)
        open += QStringLiteral(" size=\"") + QString::number(font.Size()) + '"';
    open += '>';
    QString close = QStringLiteral("</font>");
    const std::pair<bool, const char *> switches[] = {
        {font.Bold(), "b"}, {font.Italic(), "i"}, {font.UnderLine(), "u"}, {font.StrikeThru(), "s"}};
    for (const auto &[on, tag] : switches) {
        if (!on)
            continue;
        open += QStringLiteral("<%1>").arg(QLatin1String(tag));
        close.prepend(QStringLiteral("</%1>").arg(QLatin1String(tag)));
    }
    return open + content + close;
}

// Every line end, a CR LF, a lone CR or a lone LF, as CR LF; the text itself when it has no other.
// One pass: three replaces went through a large body three times and copied it twice.
QString withCrLfLineEnds(const QString &text)
{
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = begin + text.size();
    QString out;
    const char16_t *run = begin;   // the start of what is not yet in out
    for (const char16_t *c = begin; c < end; ++c) {
        if (*c != u'\r' && *c != u'\n')
            continue;
        const bool crLf = *c == u'\r' && c + 1 < end && c[1] == u'\n';
        if (crLf) {
            ++c;
            continue;
        }
        if (out.isNull())
            out.reserve(text.size() + text.size() / 16 + 2);
        out.append(QStringView(run, c));
        out.append(u"\r\n");
        run = c + 1;
    }
    if (out.isNull())
        return text;
    out.append(QStringView(run, end));
    return out;
}

// The body being joined, as the part already passed (which the joins rewrite at its end) followed by
// the untouched rest of the input, so a join costs the length of its own line, not of the whole body.
class JoiningText
{
public:
    explicit JoiningText(const QString &input) : m_in(input) { m_out.reserve(input.size()); }

    qsizetype size() const { return m_out.size() + m_in.size() - m_rest; }
    QChar at(qsizetype i) const { return i < m_out.size() ? m_out.at(i) : m_in.at(inputIndex(i)); }

    qsizetype indexOf(QStringView what, qsizetype from) const
    {
        if (from < m_out.size()) {
            // A match starting in the passed part, or across its end into the rest.
            QString tail = m_out.mid(from);
            tail += QStringView(m_in).mid(m_rest, what.size());
            if (const qsizetype found = tail.indexOf(what); found >= 0)
                return from + found;
            from = m_out.size();
        }
        const qsizetype found = m_in.indexOf(what, inputIndex(from));
        return found < 0 ? -1 : found - m_rest + m_out.size();
    }

    // The length from i up to the next space or the end.
    qsizetype wordLength(qsizetype i)
    {
        const qsizetype start = inputIndex(i);
        if (m_nextSpace < start) {
            m_nextSpace = m_in.indexOf(' ', start);
            if (m_nextSpace < 0)
                m_nextSpace = m_in.size();
        }
        return m_nextSpace - start;
    }

    // The text before `at` loses its trailing spaces, `count` characters from `at` go, and so do the
    // spaces after them; `between` joins the two sides. `at` lies in the untouched rest.
    void cut(qsizetype at, qsizetype count, QStringView between)
    {
        Q_ASSERT(at >= m_out.size());
        const qsizetype upTo = inputIndex(at);
        m_out += QStringView(m_in).mid(m_rest, upTo - m_rest);
        qsizetype end = m_out.size();
        while (end > 0 && m_out.at(end - 1) == ' ')
            --end;
        m_out.truncate(end);
        m_out += between;
        m_rest = upTo + count;
        while (m_rest < m_in.size() && m_in.at(m_rest) == ' ')
            ++m_rest;
    }

    QString text() const
    {
        if (m_out.isEmpty() && m_rest == 0)
            return m_in;
        QString whole = m_out;
        whole += QStringView(m_in).mid(m_rest);
        return whole;
    }

private:
    qsizetype inputIndex(qsizetype i) const { return m_rest + i - m_out.size(); }

    const QString &m_in;
    qsizetype m_rest = 0;
    QString m_out;
    qsizetype m_nextSpace = -1;
};


} // namespace

cStoryTextCleanup::cStoryTextCleanup(cSourceText &text, const FontStyle *bodyFont, StoryLogWriter log)
    : m_text(text), m_font(bodyFont), m_log(std::move(log))
{
}

void cStoryTextCleanup::log(const QString &line, qint32 indent) const
{
    if (m_log)
        m_log(line, dbmNormal, indent);
}

void cStoryTextCleanup::Text_CropAndNormalFont(cNewsStory *story)
{
    log(QStringLiteral("Starting Text_CropAndNormalFont"), qnIndent);
    if (!story) {
        log(QStringLiteral("Exit cStory=nothing"), qnOutdent);
        return;
    }
    QString body = story->Body();

    for (qint16 i = 1; i <= kRuleCount; ++i) {
        cTextField *rule = m_text.RemoveSection(i);
        if (!rule || !rule->HasSettings())
            continue;
        const QString section = rule->GetField(body, QString());
        if (!section.isEmpty())
            body.remove(rule->Prefix() + section + rule->Suffix(), Qt::CaseInsensitive);
    }

    for (qint16 i = 1; i <= kRuleCount; ++i) {
        const qint16 code = m_text.RemoveChar(i);
        if (code <= 0)
            continue;
        log(QStringLiteral("Removing any Banned Characters - Hex ") + QString::number(code, 16).toUpper());
        body.remove(QChar(char16_t(code)));
    }

    const auto printable = [](QChar c) { return c.unicode() >= 33; };
    if (const auto first = std::find_if(body.cbegin(), body.cend(), printable); first != body.cend())
        body = body.mid(first - body.cbegin());

    log(QStringLiteral("Removing Any non-printable characters"));
    if (!HoldsMarkup(body, {QLatin1String("<html>"), QLatin1String("<font ")})) {
        qsizetype end = body.size();
        while (end > 0 && !printable(body.at(end - 1)))
            --end;
        if (end > 0)
            body.truncate(end);
        log(QStringLiteral("Removing Forced Carriage Returns"));
        body = JoinWrappedLines(body);
    }

    if (m_text.ForceNormalFont) {
        log(QStringLiteral("Changing Font"));
        if (!HoldsMarkup(body, {QLatin1String("<html>"), QLatin1String("<body"), QLatin1String("<font "),
                                 QLatin1String("<p "), QLatin1String("<p>")}))
            body = PlainTextToParagraphs(body);
        if (m_font && !m_font->FontName().isEmpty())
            body = ApplyFont(body, *m_font);
    }

    story->SetBody(body);
    log(QStringLiteral("Finished Text_CropAndNormalFont"), qnOutdent);
}

// Positions below count from 1, as the rule is written; index = position - 1.
QString cStoryTextCleanup::JoinWrappedLines(const QString &input) const
{
    const QString body = withCrLfLineEnds(input);
    const QString lineEnd = QStringLiteral("\r\n");
    const auto lineEndAt = [](const JoiningText &text, qsizetype i) {
        return i + 1 < text.size() && text.at(i) == '\r' && text.at(i + 1) == '\n';
    };

    JoiningText text(body);
    qsizetype lastPos = 0;
    qsizetype pos = text.indexOf(lineEnd, 0) + 1;
    while (pos != 0 && pos + 3 <= text.size()) {
        bool join = true;
        if (isBlank(text.at(pos + 1)) && lineEndAt(text, pos + 2)) {
            // A line end, one blank, a line end: one line end. Any other character between them is a
            // line of its own and stays.
            log(QStringLiteral("Removing spaced double Carriage Return - Position ") + QString::number(pos));
            text.cut(pos - 1, 2, {});
            pos += 2;
            join = false;
        } else if (lineEndAt(text, pos + 1)) {
            pos += 2;
            join = false;
        } else {
            // The next line's first word, up to a space (or the end of the text).
            const qsizetype word = text.wordLength(pos + 1);
            if (word == 0 || (pos - lastPos) + word < kLineWidth) {
                pos += 2;
                join = false;
            } else {
                qsizetype back = pos - 2;
                while (back >= 0 && text.at(back) == ' ')
                    --back;
                if (back >= 0 && text.at(back) == '.') {
                    pos += 2;
                    join = false;
                }
            }
        }
        if (join) {
            log(QStringLiteral("Removing Forced Carriage Returns - Position ") + QString::number(pos));
            text.cut(pos - 1, 2, u" ");
        }
        lastPos = pos;
        pos = text.indexOf(lineEnd, std::max<qsizetype>(pos - 1, 0)) + 1;
    }
    return text.text();
}

QString cStoryTextCleanup::PlainTextToParagraphs(const QString &body)
{
    QString html = body.toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace('\n', QStringLiteral("<br>"));
    html.replace('\r', QStringLiteral("<br>"));
    html.replace(QStringLiteral("<br><br>"), QStringLiteral("</p><p>"), Qt::CaseInsensitive);
    html.replace(QStringLiteral("<br>"), QStringLiteral("</p><p>"), Qt::CaseInsensitive);
    return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

QString cStoryTextCleanup::ApplyFont(const QString &input, const FontStyle &font)
{
    // The formatting a body brought with it goes first, so the font's markup is the only one.
    static const QRegularExpression formatting(
        QStringLiteral("</?(font|b|i|u|s|strike|strong|em|span|big|small|tt)(\\s[^>]*)?>"),
        QRegularExpression::CaseInsensitiveOption);
    QString html = input;
    html.remove(formatting);

    // Each paragraph's text, up to the first "</p>" after its start tag, is wrapped. A scan, where a
    // lazy pattern tried every start tag against all the rest of the text: minutes over a body of
    // 100,000 paragraphs left open. A start tag with no "</p>" after it ends the scan, since no later
    // one has one either.
    QString result;
    qsizetype last = 0;
    bool any = false;
    for (qsizetype from = 0;;) {
        const qsizetype open = html.indexOf(QLatin1String("<p"), from, Qt::CaseInsensitive);
        if (open < 0 || open + 2 >= html.size())
            break;
        if (const QChar next = html.at(open + 2); next != u'>' && !next.isSpace()) {
            from = open + 2;
            continue;
        }
        const qsizetype tagEnd = html.indexOf(u'>', open + 2);
        const qsizetype close = tagEnd < 0 ? -1 : html.indexOf(QLatin1String("</p>"), tagEnd + 1, Qt::CaseInsensitive);
        if (close < 0)
            break;
        any = true;
        result += QStringView(html).mid(last, open - last);
        result += QStringView(html).mid(open, tagEnd + 1 - open);
        result += fontWrapped(html.mid(tagEnd + 1, close - tagEnd - 1), font);
        result += QStringView(html).mid(close, 4);
        last = from = close + 4;
    }
    if (any)
        return result + html.mid(last);

    // HTML without paragraphs: the content of its body element, or all of it.
    static const QRegularExpression bodyElement(QStringLiteral("(<body[^>]*>)(.*?)(</body>)"),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::DotMatchesEverythingOption);
    if (const auto match = bodyElement.match(html); match.hasMatch())
        return html.left(match.capturedStart()) + match.captured(1) + fontWrapped(match.captured(2), font)
               + match.captured(3) + html.mid(match.capturedEnd());
    return fontWrapped(html, font);
}
