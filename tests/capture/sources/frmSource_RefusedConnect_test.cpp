// A wire source whose capture address is a loopback TCP port that nobody listens on: the running program
// tells the user, turns the lamp red and serves no bounce port.
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"

#include "capture/sources/uComm3.h"
#include "ScriptedPrompter.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace capturetest;

TEST(frmSourceRefusedConnect, RefusedCaptureConnectionIsReportedOnTheLampAndInABox)
{
    const quint16 port = unusedLoopbackPort();
    ASSERT_NE(port, 0);
    const QString address = "127.0.0.1:" + QString::number(port);
    writeSourceSlot(1, wireSource, address);
    newsdbtest::InputBoxAnswerer answerer;
    testsupport::prompts().clear();

    CaptureProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.beginSources());
    frmSource *source = program.source(1);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->Runner().Wire().CapturePort().IsOpen());
    EXPECT_EQ(source->StatusLamp(), cSourceRunner::ledRed);
    EXPECT_EQ(source->StatusText(), "Serial port could not be opened");
    EXPECT_EQ(source->TextCaptureCaption(), "Serial : Problem opening Com Port " + address);

    const QString message = "Couldn't open port " + address + " for data capture";
    int boxes = 0;
    for (const platform::PromptRecord &record : testsupport::prompts().shown()) {
        if (record.text == message) {
            ++boxes;
            EXPECT_EQ(record.icon, platform::PromptIcon::Exclamation);
            EXPECT_EQ(record.buttons, platform::PromptButtons::Ok);
        }
    }
    EXPECT_EQ(boxes, 1);
    // Without a capture port there is nothing to bounce.
    EXPECT_FALSE(source->Runner().Wire().CapturePort().IsBouncing());
    ASSERT_TRUE(program.stop());
}
