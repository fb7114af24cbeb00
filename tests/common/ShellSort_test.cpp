/*
 * Sorts raw memory through a comparison function and checks both the order that results and the
 * comparisons made on the way. The counting comparison notes how far apart the two elements lie
 * and leaves the verdict to CompareIntegers. Its record is global, so it has to be cleared before
 * each measured run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/ShellSort.h"

namespace {

int g_calls = 0;
std::vector<long> g_gaps;   // distance between the two elements of each comparison made

short countingCompare(const void *a, const void *b, int, int)
{
    ++g_calls;
    // The casts make the difference count elements, not bytes. The expected gaps are positive, so
    // the sort must pass the element at the lower address first.
    g_gaps.push_back(static_cast<const short *>(b) - static_cast<const short *>(a));
    return CompareIntegers(a, b);
}

} // namespace

TEST(ShellSort, SortsIntegers)
{
    struct Case
    {
        const char *name;
        std::vector<short> values;
        std::vector<short> expected;
    };
    const Case cases[] = {
        {"one element", {7}, {7}},
        {"with duplicates", {5, 3, 9, 1, 3}, {1, 3, 3, 5, 9}},
        {"negative before positive", {1, -2, 0}, {-2, 0, 1}},
        {"reversed", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<short> values = c.values;
        ShellSortMemory(values.data(), int(values.size()), sizeof(short), CompareIntegers);
        EXPECT_EQ(values, c.expected);
    }
}

TEST(ShellSort, UsesTheGapSequence)
{
    struct Case
    {
        int count;
        std::vector<long> firstPassGaps;   // the gaps met, each once, in order
    };
    // Each gap is three times the one before plus 1: 1, 4, 13. A gap shows up only when the count
    // is larger, since 4 elements hold no pair that lies 4 apart.
    const Case cases[] = {{1, {}}, {4, {1}}, {10, {4, 1}}, {40, {13, 4, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<short> values(size_t(c.count));
        for (int i = 0; i < c.count; ++i)
            values[size_t(i)] = short(i);   // sorted: each pass makes only its first comparisons
        g_calls = 0;
        g_gaps.clear();
        ShellSortMemory(values.data(), c.count, sizeof(short), countingCompare);
        std::vector<long> distinct;
        // Only neighbouring entries are merged, so a gap that came back after a smaller one would
        // be listed twice and fail.
        for (long gap : g_gaps) {
            if (distinct.empty() || distinct.back() != gap)
                distinct.push_back(gap);
        }
        EXPECT_EQ(distinct, c.firstPassGaps);
    }
}

TEST(ShellSort, DoublesAndNaN)
{
    std::vector<double> values = {0.5, -1.25, 3.0, 2.0};
    ShellSortMemory(values.data(), int(values.size()), sizeof(double), CompareDoubles);
    EXPECT_EQ(values, (std::vector<double>{-1.25, 0.5, 2.0, 3.0}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(CompareDoubles(&values[1], &nan), 0);
    EXPECT_EQ(CompareDoubles(&nan, &values[1]), 0);

    // A NaN is never reported as sorting after anything, so it stays where it is and nothing crashes.
    std::vector<double> withNan = {3.0, nan, 1.0, 2.0};
    ShellSortMemory(withNan.data(), int(withNan.size()), sizeof(double), CompareDoubles);
    EXPECT_TRUE(std::isnan(withNan[1]));
    // Four elements are sorted with gap 1 alone. 1.0 compares as equal to the NaN before it and
    // stops there, so 3.0 stays first: values on either side of a NaN are not ordered against each
    // other.
    EXPECT_EQ(withNan[0], 3.0);

    ShellSortMemory(withNan.data(), 0, sizeof(double), CompareDoubles);   // no work, no harm
}
