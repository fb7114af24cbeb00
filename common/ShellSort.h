#pragma once

#include <cstddef>

// A comparison of two elements given by address: greater than 0 when a sorts after b. The two further
// arguments are always 0.
using ShellSortComparator = short (*)(const void *a, const void *b, int reserved1, int reserved2);

// Sorts count elements of elementSize bytes, lying one after another from firstElement, in place, with
// the gaps 1, 4, 13, 40, ... (each three times the one below plus one). Elements move as raw bytes, so
// they must be trivially copyable. A count below 1, an element size of 0 or a missing comparator do nothing.
void ShellSortMemory(void *firstElement, int count, std::size_t elementSize, ShellSortComparator comparator);

// Compares the 16-bit signed integers at a and b: -1, 0 or 1.
short CompareIntegers(const void *a, const void *b, int reserved1 = 0, int reserved2 = 0);
// Compares the doubles at a and b: -1, 0 or 1; 0 when a NaN is involved, so a NaN never moves past
// anything it is compared with.
short CompareDoubles(const void *a, const void *b, int reserved1 = 0, int reserved2 = 0);
