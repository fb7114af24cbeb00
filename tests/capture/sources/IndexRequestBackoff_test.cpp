// Index names that do not arrive are asked again less and less often, then given up.
#include "capture/sources/IndexRequestBackoff.h"

#include <QFile>

#include <gtest/gtest.h>

#include "TestHome.h"

using Turn = IndexRequestBackoff::Turn;

TEST(IndexRequestBackoffTest, ADeadNameIsAskedAtOneTwoFourAndEightChecksThenGivenUp)
{
    IndexRequestBackoff backoff;
    std::vector<qint64> askedAt;
    qint64 gaveUpAt = 0;
    // Checks count from 1, so 0 can mean "not given up yet". The bound of 20 lies past the
    // expected 16 and ends the loop if giving up never comes.
    for (qint64 check = 1; check <= 20 && gaveUpAt == 0; ++check) {
        switch (backoff.turnOf("dead.txt", check)) {
        case Turn::Ask:
            // turnOf only answers; the try counts once asked() is told. The wait then doubles:
            // asked at 1, 2, 4 and 8, the name is next due at 16, where it is given up instead.
            backoff.asked("dead.txt", check);
            askedAt.push_back(check);
            break;
        case Turn::GiveUp:
            gaveUpAt = check;
            break;
        case Turn::Wait:
            break;
        }
    }
    EXPECT_EQ(askedAt, (std::vector<qint64>{1, 2, 4, 8}));
    EXPECT_EQ(gaveUpAt, 16);
    EXPECT_EQ(backoff.firstAsked("dead.txt"), 1);
}

TEST(IndexRequestBackoffTest, ANameThatArrivedOrLeftTheIndexStartsAfresh)
{
    IndexRequestBackoff backoff;
    backoff.asked("a.txt", 1);
    backoff.asked("b.txt", 1);
    // Asking for its turn marks b.txt as listed at check 2 without adding a try, so
    // dropUnlisted(2) keeps it with its one try, while a.txt, last seen at check 1, goes.
    EXPECT_EQ(backoff.turnOf("b.txt", 2), Turn::Ask);
    backoff.dropUnlisted(2);   // a.txt was filed: the index of check 2 no longer lists it as new
    EXPECT_EQ(backoff.tries("a.txt"), 0);
    EXPECT_EQ(backoff.firstAsked("a.txt"), 0);
    EXPECT_EQ(backoff.tries("b.txt"), 1);
    backoff.forget("b.txt");
    EXPECT_EQ(backoff.turnOf("b.txt", 3), Turn::Ask);
}

TEST(IndexRequestBackoffTest, TheRecordCarriesEachNamesBackOffAcrossARestart)
{
    const QString file = testsupport::makeScratchFolder("backoff") + "/Source-IndexRequests.txt";
    IndexRequestBackoff before;
    before.Load(file);
    EXPECT_EQ(before.passes(), 0);
    for (qint64 check = 1; check <= 2; ++check) {
        before.countPass();
        // The record separates its fields with tabs, so a name holding a tab and an accented
        // letter must come back whole.
        for (const QString &name : {QStringLiteral("dead.txt"), QStringLiteral("Caf\u00e9\tname.txt")}) {
            if (before.turnOf(name, check) == Turn::Ask)
                before.asked(name, check);
        }
        // Noted in the first pass only, so the arrival pass stays 1 while the passes reach 2.
        if (check == 1)
            before.noteArrival();
    }
    ASSERT_TRUE(before.Save());

    IndexRequestBackoff after;
    after.Load(file);
    EXPECT_EQ(after.passes(), 2);
    EXPECT_EQ(after.arrivalPass(), 1);
    for (const QString &name : {QStringLiteral("dead.txt"), QStringLiteral("Caf\u00e9\tname.txt")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(after.tries(name), 2);
        EXPECT_EQ(after.firstAsked(name), 1);
        // Asked at 1 and 2, the name is next due at 4, so check 3 waits.
        EXPECT_EQ(after.turnOf(name, 3), Turn::Wait);
        EXPECT_EQ(after.turnOf(name, 4), Turn::Ask);
    }

    // A record that does not read as one starts afresh.
    for (const QByteArray &broken : {QByteArray("garbage\n1\t1\t1\t1\tdead.txt\n"), QByteArray("2\t1\n1\t1\t9\t9\tdead.txt\n")}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(broken);
        // Closing writes out the buffered bytes before Load reads the same path.
        out.close();
        IndexRequestBackoff fresh;
        fresh.Load(file);
        EXPECT_EQ(fresh.tries("dead.txt"), 0) << broken.toStdString();
    }
}
