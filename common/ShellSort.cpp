/*
 * Sorts raw memory with insertion sorts over shrinking gaps, the order decided by the caller's
 * comparator; two comparators for plain numbers are included. The last pass has gap 1 and leaves
 * the elements fully sorted.
 */
#include "common/ShellSort.h"

#include <cstring>
#include <vector>

void ShellSortMemory(void *firstElement, int count, std::size_t elementSize, ShellSortComparator comparator)
{
    if (!firstElement || count < 1 || elementSize == 0 || !comparator)
        return;
    auto *base = static_cast<unsigned char *>(firstElement);
    const auto element = [base, elementSize](int index) { return base + std::size_t(index) * elementSize; };
    std::vector<unsigned char> scratch(elementSize);

    int gap = 0;
    // Stops at the first gap above count, which the sort loop divides before use: for 10 elements
    // 13 is reached, and the passes use 4 and 1.
    while (gap <= count)
        gap = 3 * gap + 1;
    do {
        gap /= 3;
        for (int i = gap; i < count; ++i) {
            if (comparator(element(i - gap), element(i), 0, 0) <= 0)
                continue;
            std::memcpy(scratch.data(), element(i), elementSize);
            int j = i;
            // The first move needs no comparison, as the check above already found the element one
            // gap below to be greater.
            do {
                std::memmove(element(j), element(j - gap), elementSize);
                j -= gap;
            } while (j - gap >= 0 && comparator(element(j - gap), scratch.data(), 0, 0) > 0);
            std::memcpy(element(j), scratch.data(), elementSize);
        }
    } while (gap > 1);
}

short CompareIntegers(const void *a, const void *b, int, int)
{
    short left = 0;
    short right = 0;
    std::memcpy(&left, a, sizeof left);
    std::memcpy(&right, b, sizeof right);
    return left < right ? -1 : (left > right ? 1 : 0);
}

short CompareDoubles(const void *a, const void *b, int, int)
{
    double left = 0;
    double right = 0;
    std::memcpy(&left, a, sizeof left);
    std::memcpy(&right, b, sizeof right);
    if (left < right)
        return -1;
    return left > right ? 1 : 0;
}
