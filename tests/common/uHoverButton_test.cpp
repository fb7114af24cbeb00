// The hover button: its style follows picture and caption, and Space or a click presses it.
#include <gtest/gtest.h>

#include "common/uHoverButton.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

TEST(uHoverButton, StyleFollowsPictureAndCaptionAndKeysPressIt)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    struct Case
    {
        const char *name;
        bool withPicture;
        QString caption;
        Qt::ToolButtonStyle style;
    };
    // The leading space in " Send Test" matters: Caption() has to return the text exactly as it
    // was given.
    const Case cases[] = {
        {"caption only", false, " Send Test", Qt::ToolButtonTextOnly},
        {"picture only", true, "", Qt::ToolButtonIconOnly},
        {"both", true, "OK", Qt::ToolButtonTextBesideIcon},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new button for each case, so no picture or caption from the case before can influence
        // the style.
        uHoverButton button(c.caption);
        if (c.withPicture)
            button.SetPicture(QIcon(picture));
        EXPECT_EQ(button.toolButtonStyle(), c.style);
        EXPECT_TRUE(button.autoRaise());
        EXPECT_EQ(button.Caption(), c.caption);

        button.show();
        // The button must be on screen before it is sent input.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicks(&button, &QToolButton::clicked);
        button.setFocus();
        QTest::keyClick(&button, Qt::Key_Space);
        QTest::mouseClick(&button, Qt::LeftButton);
        // The Space press and release make one click and the mouse makes the other, hence 2.
        EXPECT_EQ(clicks.count(), 2);
    }
}
