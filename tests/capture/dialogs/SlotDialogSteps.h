#pragma once

// A source made through its windows, as a person makes one: the source window's settings button opens
// the slot dialog, its picker names the configuration file, Details opens the configuration window,
// which is filled and closed with OK, and the slot dialog's OK closes it.

#include "tests/capture/frame/FrameTestSupport.h"

#include "capture/dialogs/frmSourceConfiguration.h"
#include "capture/dialogs/frmSourceSettings.h"
#include "capture/sources/frmSource.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <functional>

namespace capturetest {

struct SlotDialogSteps
{
    // Fills the configuration window; its OK follows.
    std::function<void(frmSourceConfiguration &)> fill;
    // Look at the slot dialog as it opens, once the picker has named the file, and once the configuration
    // window has closed (before the slot dialog's OK).
    std::function<void(frmSourceSettings &)> opened = {};
    std::function<void(frmSourceSettings &)> picked = {};
    std::function<void(frmSourceSettings &)> detailed = {};
};

// Success once both windows were answered and the configuration window's OK saved (it closed, not
// cancelled); otherwise what went wrong, with the last box shown.
inline ::testing::AssertionResult configureThroughSlotDialog(frmSource &source, const SlotDialogSteps &steps)
{
    bool detailsAnswered = false;
    bool saved = false;
    frametest::ModalAnswerer slotDialog([&](QWidget &window) {
        auto &slot = static_cast<frmSourceSettings &>(window);
        if (steps.opened)
            steps.opened(slot);
        slot.cmdSelectConfigFile->click();
        if (steps.picked)
            steps.picked(slot);
        frametest::ModalAnswerer details([&](QWidget &opened) {
            auto &configuration = static_cast<frmSourceConfiguration &>(opened);
            steps.fill(configuration);
            configuration.cmdOK->click();
            saved = !configuration.isVisible() && !configuration.Cancelled();
        }, "frmSourceConfiguration");
        slot.cmdDetails->click();
        detailsAnswered = details.answered();
        if (steps.detailed)
            steps.detailed(slot);
        slot.cmdOK->click();
        EXPECT_FALSE(slot.isVisible()) << "the slot dialog's OK did not close it; boxes shown: "
                                        << testsupport::prompts().shown().size();
    }, "frmSourceSettings");
    auto *settings = source.findChild<QPushButton *>("cmdSettings");
    if (!settings)
        return ::testing::AssertionFailure() << "the source window has no settings button";
    settings->click();
    const QList<platform::PromptRecord> shown = testsupport::prompts().shown();
    const std::string lastBox = shown.isEmpty() ? std::string() : shown.last().text.toStdString();
    if (!slotDialog.answered())
        return ::testing::AssertionFailure() << "the slot dialog did not open";
    if (!detailsAnswered)
        return ::testing::AssertionFailure() << "the configuration window did not open";
    if (!saved)
        return ::testing::AssertionFailure() << "the configuration was not saved: " << lastBox;
    return ::testing::AssertionSuccess();
}

} // namespace capturetest
