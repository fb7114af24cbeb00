// Index names that do not arrive are asked again less and less often, then given up.
#include "capture/sources/IndexRequestBackoff.h"

#include <gtest/gtest.h>

using Turn = IndexRequestBackoff::Turn;

TEST(IndexRequestBackoffTest, ADeadNameIsAskedAtOneTwoFourAndEightChecksThenGivenUp)
{
    IndexRequestBackoff backoff;
    std::vector<qint64> askedAt;
    qint64 gaveUpAt = 0;
    for (qint64 check = 1; check <= 20 && gaveUpAt == 0; ++check) {
        switch (backoff.turnOf("dead.txt", check)) {
        case Turn::Ask:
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
    EXPECT_EQ(backoff.turnOf("b.txt", 2), Turn::Ask);
    backoff.dropUnlisted(2);   // a.txt was filed: the index of check 2 no longer lists it as new
    EXPECT_EQ(backoff.tries("a.txt"), 0);
    EXPECT_EQ(backoff.firstAsked("a.txt"), 0);
    EXPECT_EQ(backoff.tries("b.txt"), 1);
    backoff.forget("b.txt");
    EXPECT_EQ(backoff.turnOf("b.txt", 3), Turn::Ask);
}
