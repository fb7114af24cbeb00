// Remote files are taken only once two listings a check apart agree on their size and time.
#include "capture/sources/RemoteFileSightings.h"

#include <gtest/gtest.h>

// A file counts as settled when its size and time equal those of an earlier check. Each row plays
// its listings in order against one fresh RemoteFileSightings.
TEST(RemoteFileSightingsTest, AFileIsSettledWhenTwoChecksListItAlike)
{
    // The check number tells listings apart: a repeat within check 1 settles nothing, while check
    // 5 after check 1 does, so the numbers need not be adjacent.
    struct Listing { qint64 check; qint64 size; qint64 time; bool settled; };
    struct Case { const char *name; std::vector<Listing> listings; };
    const Case cases[] = {
        {"the same at the next check", {{1, 100, 7, false}, {2, 100, 7, true}, {3, 100, 7, true}}},
        {"still growing", {{1, 100, 7, false}, {2, 29000, 8, false}, {3, 154000, 9, false}, {4, 154000, 9, true}}},
        {"the same size, a newer time", {{1, 100, 7, false}, {2, 100, 8, false}, {3, 100, 8, true}}},
        {"listed twice in one check", {{1, 100, 7, false}, {1, 100, 7, false}, {2, 100, 7, true}}},
        {"checks skipped in between", {{1, 100, 7, false}, {5, 100, 7, true}}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        RemoteFileSightings sightings;
        for (const Listing &listing : row.listings)
            EXPECT_EQ(sightings.isSettled("/in/a.txt", listing.size, listing.time, listing.check), listing.settled)
                << listing.check;
    }
}

TEST(RemoteFileSightingsTest, AFileGoneFromTheListingStartsAgain)
{
    RemoteFileSightings sightings;
    EXPECT_FALSE(sightings.isSettled("/in/a.txt", 100, 7, 1));
    EXPECT_FALSE(sightings.isSettled("/in/b.txt", 5, 7, 2));
    // Drops what was not listed at check 2: a.txt, last seen at check 1, goes, and b.txt stays. At
    // check 3 a.txt is therefore new, though its size and time are unchanged.
    sightings.dropUnseen(2);
    EXPECT_FALSE(sightings.isSettled("/in/a.txt", 100, 7, 3)) << "a.txt was not listed at check 2";
    EXPECT_TRUE(sightings.isSettled("/in/b.txt", 5, 7, 3));
}
