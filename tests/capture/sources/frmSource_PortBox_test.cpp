// The source window of a wire source whose capture address is a loopback TCP port that nobody listens on:
// it tells the user in a box, once.
#include <gtest/gtest.h>

#include "../../newsdb/NewsDbTestSupport.h"
#include "../CaptureProgramRun.h"
#include "WireTestPeers.h"

#include "ScriptedPrompter.h"

using namespace capturetest;

TEST(frmSourcePortBox, ACaptureConnectionRefusedIsToldInABoxOnce)
{
    const QString address = writeRefusedCaptureSlot();
    ASSERT_FALSE(address.isEmpty());
    newsdbtest::InputBoxAnswerer answerer;
    testsupport::prompts().clear();

    CaptureProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.beginSources());
    ASSERT_TRUE(program.source(1));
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
    ASSERT_TRUE(program.stop());
}
