// Item titles, the last item filed, the highest item numbers and the last captured audio, on both
// engines.
#include "NewsDbPlayoutFixture.h"

#include "newsmodel/cNewsDBSettings.h"

#include <ctime>

using namespace newsdbtest;
using testsupport::Engine;

namespace {

// Each case runs once per database engine on a news database opened together with a playout
// system. Rows are put in by SQL or values through the setters of cNewsDB, and its getters are
// then checked against them, including what they give when nothing is stored or the type is
// unknown. The two cases that compare stored times with local ones fix the time zone first and
// open the databases after that.
class ItemsTest : public NewsWithPlayoutTest
{
protected:
    // This process's zone from here on: one hour ahead of UTC, without summer time.
    static void oneHourAheadOfUtc()
    {
        // A POSIX zone counts its offset westwards, so the minus sign means east: local time is
        // UTC plus one hour. tzset makes the C library read the changed variable.
        qputenv("TZ", "QNT-1");
        tzset();
    }
};

TEST_P(ItemsTest, TitlesOfEachItemType)
{
    OPEN_NEWS_WITH_PLAYOUT();
    const qint32 story = addStory(QStringLiteral("Fire in the docks"), 100, 1);
    const qint32 audioRow = qint32(insertRow(sql(), QStringLiteral("Audio"),
                                             {{QStringLiteral("Title"), QStringLiteral("Clip")},
                                              {QStringLiteral("HDReference"), QStringLiteral("9001")}}));
    const qint32 bulletin = qint32(insertRow(sql(), QStringLiteral("Bulletins"), {{QStringLiteral("Title"), QStringLiteral("Breakfast")}}));

    EXPECT_EQ(news.GetItemTitle(nitStory, QString::number(story)), QStringLiteral("Fire in the docks"));
    EXPECT_EQ(news.GetItemTitle(nitAudio, QString::number(audioRow)), QStringLiteral("Clip"));
    // The third argument puts the HDReference and a colon before an audio title; the bulletin on
    // the next line is asked the same way and still gives its bare title.
    EXPECT_EQ(news.GetItemTitle(nitAudio, QString::number(audioRow), true), QStringLiteral("9001:Clip"));
    EXPECT_EQ(news.GetItemTitle(nitBulletin, QString::number(bulletin), true), QStringLiteral("Breakfast"));
    // No story has this number, so the title is empty. An unknown type gives the same, even with a
    // number that exists as a story.
    EXPECT_EQ(news.GetItemTitle(nitStory, QString::number(story + 1000)), QString());
    EXPECT_EQ(news.GetItemTitle(nitUnknown, QString::number(story)), QString());
}

TEST_P(ItemsTest, LastItemFiledIsStoredInUtcAndReadInLocalTime)
{
    oneHourAheadOfUtc();
    OPEN_NEWS_WITH_PLAYOUT();
    const QDateTime local(QDate(2024, 3, 1), QTime(10, 15), Qt::LocalTime);
    news.SetLastItemFiled(nitAudio, local);
    // The text carries no zone mark, so its reader has to know it is UTC: 10:15 local less one
    // hour is 09:15.
    EXPECT_EQ(news.Settings()->DatabaseSetting(QStringLiteral("Audio.LastItemFiledXML"), QString()).toString(),
              QStringLiteral("2024-03-01T09:15:00"));
    EXPECT_EQ(news.GetLastItemFiled(nitAudio), local);

    // The zero date removes the setting: nothing is known.
    news.SetLastItemFiled(nitAudio, TimeFunctions::ZeroDate());
    // Counting rows shows that the setting is really gone; a read with a default could not tell a
    // missing row from an empty value.
    EXPECT_EQ(scalar(sql(), QStringLiteral("SELECT COUNT(*) FROM Settings WHERE Item=?"), {QStringLiteral("Audio.LastItemFiledXML")})
                  .toInt(),
              0);
    EXPECT_EQ(news.GetLastItemFiled(nitAudio), TimeFunctions::ZeroDate());
    EXPECT_EQ(news.GetLastItemFiled(nitUnknown), TimeFunctions::ZeroDate());
}

TEST_P(ItemsTest, LastItemReferenceIsTheHighestNumber)
{
    OPEN_NEWS_WITH_PLAYOUT();
    EXPECT_EQ(news.GetLastItemReference(nitBulletin), 0);
    qint32 last = 0;
    for (const char *title : {"a", "b", "c"})
        last = qint32(insertRow(sql(), QStringLiteral("Bulletins"), {{QStringLiteral("Title"), QString::fromLatin1(title)}}));
    // The last insert got the highest number of the three.
    EXPECT_EQ(news.GetLastItemReference(nitBulletin), last);
    const qint32 story = addStory(QStringLiteral("s"), 100, 1);
    EXPECT_EQ(news.GetLastItemReference(nitStory), story);
    EXPECT_EQ(news.GetLastItemReference(nitUnknown), 0);
}

TEST_P(ItemsTest, LastCapturedAudioRoundTripsInUtc)
{
    oneHourAheadOfUtc();
    OPEN_NEWS_WITH_PLAYOUT();
    EXPECT_EQ(news.GetLastCapturedAudio(), QString());
    EXPECT_EQ(news.GetLastCapturedAudioDate(), TimeFunctions::ZeroDate());

    const QDateTime before = QDateTime::currentDateTime();
    news.SetLastCapturedAudio(QStringLiteral("9001"));
    EXPECT_EQ(news.GetLastCapturedAudio(), QStringLiteral("9001"));
    // Two seconds either way leave room for the call itself and for rounding to whole seconds.
    EXPECT_LE(qAbs(news.GetLastCapturedAudioDate().secsTo(before)), 2);
    // The stored time is UTC.
    const QString stored = news.Settings()->DatabaseSetting(QStringLiteral("Stories.LastCapturedAudio"), QString()).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("HDReference=9001 CapturedDateXML="))) << stored.toStdString();
    // Comparing down to the hour is enough: local time is an hour ahead, so a time stored as local
    // would show another hour.
    EXPECT_TRUE(stored.contains(TimeFunctions::UtcNow().toString(QStringLiteral("yyyy-MM-ddTHH")))) << stored.toStdString();

    // An empty id keeps what was there.
    news.SetLastCapturedAudio(QString());
    EXPECT_EQ(news.GetLastCapturedAudio(), QStringLiteral("9001"));
}

TEST_P(ItemsTest, CaptureRangeIncludesBothEnds)
{
    OPEN_NEWS_WITH_PLAYOUT();
    // With no range set, no number counts as inside.
    EXPECT_FALSE(news.AudioInCaptureAudioRange(QStringLiteral("9100")));
    news.Settings()->SetCaptureAudioRangeStart(9100);
    news.Settings()->SetCaptureAudioRangeEnd(9199);
    // 9099 and 9200 lie just outside the two ends. The first entry names the pair type and the
    // others take it over.
    for (const auto &[id, inside] : {std::pair{"9099", false}, {"9100", true}, {"9199", true}, {"9200", false}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(news.AudioInCaptureAudioRange(QString::fromLatin1(id)), inside);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ItemsTest, ::testing::ValuesIn(testsupport::allEngines()),
                         testsupport::engineParamName<::testing::TestParamInfo<Engine>>);

} // namespace
