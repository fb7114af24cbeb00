#pragma once

#include <QObject>
#include <QString>
#include <QTextOption>

// What the raw-story box shows: the start of the story at hand, plain or as HTML, and the wire text as it
// arrives, which goes on from the text of the story shown last. It shows nothing itself: a window binds
// to its signals.
//
// What is shown of a story is its start alone (the story is filed whole): laying out or drawing a long
// line (a 2 MB file without a line break) would hold the event loop, and every source, for minutes. A
// story is shown to at most kShown characters, which takes a few milliseconds at most; HTML nested more
// than kShownDepth levels is shown as its plain text.
class RawStoryBox : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A story's HTML (or its plain text when the markup nests too deep to lay out).
    void ShowStory(const QString &html);
    // A story file's text, shown as plain text.
    void ShowText(const QString &text);
    // The text the wire goes on from: the story shown last as a person read it, as plain text.
    QString WireText();
    void ShowWireText(const QString &text);
    // The start of a text, never ending inside a surrogate pair.
    static QString ShownPart(const QString &text, qsizetype most);
    // How the box wraps shown: at word boundaries, but anywhere when it holds a run of characters with no
    // space or line end longer than kLongRun (a box looks for a word boundary in all of such a run at
    // each line it lays out: 16 K characters of markup without a space took a tenth of a second).
    static QTextOption::WrapMode WrapModeFor(const QString &shown);

signals:
    // The raw text of the story at hand (the start of it), plain or as HTML.
    void rawStoryShown(const QString &text, bool html);
    // The wire text as it arrives, newest at the end.
    void wireTextShown(const QString &text);

private:
    static constexpr qsizetype kShown = 16 * 1024;
    static constexpr int kShownDepth = 100;
    static constexpr qsizetype kLongRun = 200;
    QString m_shown;
    bool m_shownIsHtml = false;
};
