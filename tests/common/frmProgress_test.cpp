// The progress window, shown headless on the offscreen platform.
#include <gtest/gtest.h>

#include "common/frmProgress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Both ways of setting progress end in the same bar, which holds 0 to 100. A caption is read by
// its leading number, so "63 %" gives 63, and one without a number gives 0.
TEST(frmProgress, ProgressIsClampedToTheBar)
{
    struct Case
    {
        const char *name;
        bool hidden;        // through the hidden label's caption
        qint16 number;
        QString caption;
        int shown;
    };
    // The last caption must be limited, not cut to 16 bits: 99999999 would wrap to -7937 as a
    // qint16 and show 0 instead of 100.
    const Case cases[] = {
        {"within the range", false, 42, {}, 42},
        {"above the maximum", false, 250, {}, 100},
        {"below the minimum", false, -5, {}, 0},
        {"caption with a number", true, 0, QStringLiteral("57"), 57},
        {"caption with a number and text", true, 0, QStringLiteral("63 %"), 63},
        {"caption without a number", true, 0, QStringLiteral("done"), 0},
        {"caption beyond 16 bits", true, 0, QStringLiteral("99999999"), 100},
    };
    frmProgress form;
    form.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The form is shared by the cases, so each starts from 10, a value none of them expects; a
        // setter that did nothing would then fail.
        form.SetProgress(10);
        if (c.hidden)
            form.SetHiddenProgress(c.caption);
        else
            form.SetProgress(c.number);
        EXPECT_EQ(form.progOverallProcess->value(), c.shown);
    }
    EXPECT_FALSE(form.lblHiddenProgress->isVisible());
}

TEST(frmProgress, ShowCancelWidensTheWindowForTheButton)
{
    frmProgress form;
    form.show();
    EXPECT_FALSE(form.ShowCancel());
    EXPECT_FALSE(form.cmdCancel->isVisible());
    const int narrow = form.width();
    EXPECT_GE(narrow, form.progOverallProcess->geometry().right());
    // The hidden button keeps its place beyond the right edge, so showing it takes a wider window
    // as well as making it visible.
    EXPECT_LT(narrow, form.cmdCancel->geometry().right());

    form.SetShowCancel(true);
    EXPECT_TRUE(form.cmdCancel->isVisible());
    EXPECT_TRUE(form.cmdCancel->isEnabled());
    EXPECT_GT(form.width(), form.cmdCancel->geometry().right());

    form.SetShowCancel(false);
    EXPECT_EQ(form.width(), narrow);
}

// Pressing Cancel only raises a flag for the running job to read; the window stays up, and the
// disabled button prevents a second request.
TEST(frmProgress, CancelCanBePressedOnceAndLeavesTheWindowOpen)
{
    frmProgress form;
    form.SetShowCancel(true);
    form.show();
    EXPECT_FALSE(form.CancelRequested());
    form.cmdCancel->click();
    EXPECT_TRUE(form.CancelRequested());
    EXPECT_FALSE(form.cmdCancel->isEnabled());
    form.cmdCancel->click();   // disabled: nothing happens
    EXPECT_TRUE(form.CancelRequested());
    EXPECT_TRUE(form.isVisible());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
    EXPECT_TRUE(form.isVisible()) << "only the job closes the window";

    form.close();
    EXPECT_FALSE(form.isVisible());
    // Closing resets the request and the Cancel button's setting, so a job has to read
    // CancelRequested() before it closes the window.
    EXPECT_FALSE(form.CancelRequested());
    EXPECT_FALSE(form.ShowCancel());
}

TEST(frmProgress, CaptionsAndColour)
{
    frmProgress form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Progress"));
    form.SetWindowCaption(QStringLiteral("Importing audio"));
    form.SetCurrentTaskCaption(QStringLiteral("Scanning levels"));
    form.SetBackColour(0x00336699);   // 0x00BBGGRR
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Importing audio"));
    EXPECT_EQ(form.lblCurrentTask->text(), QStringLiteral("Scanning levels"));
    // The lowest byte is red, so 0x00336699 splits into red 0x99, green 0x66 and blue 0x33, the
    // reverse of how the number reads.
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(form.lblCurrentTask->palette().color(QPalette::Window), QColor(0x99, 0x66, 0x33));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

} // namespace
