#include "capture/sources/RawStoryBox.h"

#include "common/HtmlToText.h"

#include <QTextDocumentFragment>

QString RawStoryBox::ShownPart(const QString &text, qsizetype most)
{
    if (text.size() <= most)
        return text;
    qsizetype length = most;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QTextOption::WrapMode RawStoryBox::WrapModeFor(const QString &shown)
{
    qsizetype run = 0;
    for (const QChar c : shown) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongRun)
            return QTextOption::WrapAnywhere;
    }
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

void RawStoryBox::ShowStory(const QString &html)
{
    m_shown = ShownPart(html, kShown);
    // The box lays HTML out at a cost that grows with the square of its nesting and more: markup nested
    // deeper than any page is shown as its plain text. Every level the reader opens takes a tag, but for
    // the few it implies (html, body, a paragraph): a story with few tags, as most are, is not read for
    // it, which would cost a wire burst a few percent of its rate.
    constexpr qsizetype kImpliedLevels = 16;
    m_shownIsHtml = m_shown.count(u'<') + kImpliedLevels < kShownDepth || !HtmlNestsDeeperThan(m_shown, kShownDepth);
    if (!m_shownIsHtml)
        m_shown = HtmlToPlainText(m_shown);
    emit rawStoryShown(m_shown, m_shownIsHtml);
}

void RawStoryBox::ShowText(const QString &text)
{
    m_shown = ShownPart(text, kShown);
    m_shownIsHtml = false;
    emit rawStoryShown(m_shown, false);
}

QString RawStoryBox::WireText()
{
    if (m_shownIsHtml) {
        m_shown = QTextDocumentFragment::fromHtml(m_shown).toPlainText();
        m_shownIsHtml = false;
    }
    return m_shown;
}

void RawStoryBox::ShowWireText(const QString &text)
{
    m_shown = text;
    m_shownIsHtml = false;
    emit wireTextShown(text);
}
