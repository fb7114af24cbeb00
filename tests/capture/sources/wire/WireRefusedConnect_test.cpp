// A wire source of the capture program, run without any window, whose capture address is a loopback TCP
// port that nobody listens on: the source tells of it, turns the lamp red and serves no bounce port.
#include <gtest/gtest.h>

#include "tests/newsdb/NewsDbTestSupport.h"
#include "tests/capture/CaptureProgramRun.h"
#include "../HeadlessSources.h"
#include "../WireTestPeers.h"

#include "capture/sources/wire/uComm3.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace capturetest;

TEST(WireRefusedConnect, RefusedCaptureConnectionIsReportedOnTheLampAndToldOnce)
{
    const QString address = writeRefusedCaptureSlot();
    ASSERT_FALSE(address.isEmpty());
    newsdbtest::InputBoxAnswerer answerer;

    HeadlessSources program;
    cSourceRunner *source = startedSource(program);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->Wire().CapturePort().IsOpen());
    EXPECT_EQ(source->Status().Lamp(), cSourceRunner::ledRed);
    EXPECT_EQ(source->Status().LampText(), "Serial port could not be opened");
    EXPECT_EQ(source->Status().TextCaption(), "Serial : Problem opening Com Port " + address);

    // Told once: the window shows it in a box (../frmSource_PortBox_test.cpp).
    EXPECT_EQ(program.portFailures(source), QStringList{"Couldn't open port " + address + " for data capture"});
    // Without a capture port there is nothing to bounce.
    EXPECT_FALSE(source->Wire().CapturePort().IsBouncing());
    ASSERT_TRUE(program.stop());
}
