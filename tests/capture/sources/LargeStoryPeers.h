#pragma once

// What the cases of stories saved apart share: a body of the file limit, and on PostgreSQL a large insert
// held until the case lets it go, so that what goes on meanwhile is seen whatever this machine's speed.

#include "ScratchDatabase.h"
#include "WaitUntil.h"
#include "platform/sql/DbConnection.h"

#include "newsdb/cNewsDB.h"
#include "newsmodel/cNewsStory.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace capturetest {

inline constexpr qsizetype kLargeBytes = 32 * 1024 * 1024;
inline constexpr int kHeldAdvisoryLock = 6767;

// A story of about kLargeBytes: its title line, then paragraphs of plain words.
inline QByteArray largeStoryText(const QByteArray &title)
{
    QByteArray text = title + "\r\n";
    const QByteArray paragraph = QByteArray("The council met again today and talked at length. ").repeated(20) + "\r\n";
    text.reserve(kLargeBytes + paragraph.size() + text.size());
    while (text.size() < kLargeBytes)
        text += paragraph;
    return text;
}

// The stories of a title in the news database, through a connection of the test's own.
inline int storiesTitled(const QString &database, const QString &title)
{
    platform::DbConnection connection;
    if (!connection.open(database))
        return -1;
    auto rows = connection.query("SELECT COUNT(*) FROM [Stories] WHERE [Title]=?", {title});
    return rows && !rows->eof() ? rows->value(0).toInt() : -1;
}

// On PostgreSQL, a story with a large body waits in its insert (or in what events names, "UPDATE") while
// the test's connection holds an advisory lock: the test decides when the large save may end.
inline bool holdLargeInserts(platform::DbConnection &holder, const QString &database, testsupport::Engine engine,
                             const QString &events = QStringLiteral("INSERT"))
{
    if (engine != testsupport::Engine::PostgreSQL)
        return true;
    return holder.open(database)
           && holder
                  .executeNative("CREATE OR REPLACE FUNCTION hold_large() RETURNS trigger AS $$ BEGIN "
                                 "IF length(NEW.body::text) > 1000000 THEN PERFORM pg_advisory_lock("
                                 + QString::number(kHeldAdvisoryLock) + "); PERFORM pg_advisory_unlock("
                                 + QString::number(kHeldAdvisoryLock) + "); END IF; RETURN NEW; END $$ "
                                                                        "LANGUAGE plpgsql")
                  .has_value()
           && holder
                  .executeNative("CREATE TRIGGER hold_large BEFORE " + events + " ON stories FOR EACH ROW "
                                 "EXECUTE FUNCTION hold_large()")
                  .has_value()
           && holder.executeNative("SELECT pg_advisory_lock(" + QString::number(kHeldAdvisoryLock) + ")").has_value();
}

inline void letLargeInsertsGo(platform::DbConnection &holder)
{
    if (holder.isOpen())
        holder.executeNative("SELECT pg_advisory_unlock(" + QString::number(kHeldAdvisoryLock) + ")");
}

// The titles of the stories a news database tells saved, in order, each with when it was told (ms from
// the making of this): what came after a large save, and how soon.
class FiledOrder
{
public:
    explicit FiledOrder(cNewsDB &news)
    {
        m_clock.start();
        QObject::connect(&news, &cNewsDB::StorySaved, &m_receiver, [this](qint32, cNewsStory *story, bool) {
            if (!story)
                return;
            m_titles << story->Title();
            m_msAt << m_clock.elapsed();
        });
    }
    bool contains(const QString &title) const { return m_titles.contains(title); }
    qsizetype indexOf(const QString &title) const { return m_titles.indexOf(title); }
    // The last title told that starts with prefix ("" when none).
    QString last(const QString &prefix) const
    {
        for (qsizetype i = m_titles.size() - 1; i >= 0; --i) {
            if (m_titles[i].startsWith(prefix))
                return m_titles[i];
        }
        return {};
    }
    // From the first save of one title to the first of another.
    qint64 msBetween(const QString &first, const QString &then) const
    {
        return m_msAt.value(indexOf(then)) - m_msAt.value(indexOf(first));
    }
    qsizetype count(const QString &prefix) const { return m_titles.filter(QRegularExpression("^" + QRegularExpression::escape(prefix))).size(); }
    QString text() const { return m_titles.join(", "); }

private:
    QObject m_receiver;
    QElapsedTimer m_clock;
    QStringList m_titles;
    QList<qint64> m_msAt;
};

// What became of a small story handed over while a large one was saved.
enum class SmallStory { Filed, Refused, Lost };

// Small stories handed over one after another while large ones are saved, until one is refused as busy:
// whether one comes while the writer holds SQLite's lock is this machine's timing, so a large save that
// ended with none refused is followed by another, up to five. startLarge hands over the large story of a
// title ("LARGE STORY n"), sendSmall the next small one and tells what became of it. True once one was
// refused.
inline bool refuseASmallStoryAsBusy(const cNewsDB &news, const FiledOrder &filed,
                                    const std::function<bool(const QString &largeTitle)> &startLarge,
                                    const std::function<SmallStory()> &sendSmall)
{
    for (int large = 1; large <= 5; ++large) {
        const QString title = "LARGE STORY " + QString::number(large);
        if (!startLarge(title)
            || !testsupport::waitUntil([&] { return news.SavingApart() || filed.contains(title); }, 60000))
            return false;
        while (!filed.contains(title)) {
            switch (sendSmall()) {
            case SmallStory::Filed: break;
            case SmallStory::Refused: return true;
            case SmallStory::Lost: return false;
            }
        }
    }
    return false;
}

// After a close during a held large save: the save is let go, and its story was filed at most once.
inline void letGoAndExpectFiledAtMostOnce(platform::DbConnection &holder, const QString &database,
                                          const QString &title)
{
    letLargeInsertsGo(holder);
    const int storedAtClose = storiesTitled(database, title);
    ASSERT_GE(storedAtClose, 0);
    EXPECT_LE(storedAtClose, 1);
}

// The event loop's turns while a news database saves apart, and the longest wait between two of them:
// how long the program's thread was held meanwhile; beside it the longest wait from its making on, which
// takes in what the program does with the story before and after the save. Until stop() or its end.
class TurnsWhileSavingApart
{
public:
    explicit TurnsWhileSavingApart(const cNewsDB &news)
    {
        m_timer.setInterval(10);
        m_sinceAny.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this, &news] {
            m_longestAnyMs = std::max(m_longestAnyMs, m_sinceAny.restart());
            if (!news.SavingApart()) {
                m_since.invalidate();
                return;
            }
            if (m_since.isValid())
                m_longestMs = std::max(m_longestMs, m_since.elapsed());
            m_since.start();
            ++m_turns;
        });
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    int turns() const { return m_turns; }
    qint64 longestMs() const { return m_longestMs; }
    qint64 longestAnyMs() const { return m_longestAnyMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    QElapsedTimer m_sinceAny;
    int m_turns = 0;
    qint64 m_longestMs = 0;
    qint64 m_longestAnyMs = 0;
};

} // namespace capturetest
