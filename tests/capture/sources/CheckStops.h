#pragma once

// The three ways a source's check is stopped in its middle, for the cases that show that a stopped check
// loses nothing and files nothing twice.

#include "HeadlessSources.h"

#include <gtest/gtest.h>

#include <utility>

namespace capturetest {

enum class CheckStop { closeProgram, removeSource, saveSettings };

// Each way, with its name for the case's trace.
inline constexpr std::pair<const char *, CheckStop> kCheckStops[] = {
    {"the program closes", CheckStop::closeProgram},
    {"the source is removed", CheckStop::removeSource},
    {"its settings are saved", CheckStop::saveSettings},
};

// Stops the check of source (slot 1's) as stop says: the program closes, the source is removed, or its
// settings are read again as a save of them does.
inline void stopCheck(HeadlessSources &program, cSourceRunner &source, CheckStop stop)
{
    switch (stop) {
    case CheckStop::closeProgram:
        ASSERT_TRUE(program.stop());
        break;
    case CheckStop::removeSource:
        ASSERT_TRUE(program.program().CloseSource(1));
        break;
    case CheckStop::saveSettings:
        ASSERT_TRUE(source.LoadSettings());
        break;
    }
}

} // namespace capturetest
