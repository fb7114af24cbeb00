/*
 * Checks that the progress relay hands its arguments to listeners by reference, so that the caller
 * reads back whatever a listener changed, or its own values when nobody listens.
 */
#include "newsmodel/iNewsWBXCallback.h"

#include <gtest/gtest.h>

TEST(iNewsWBXCallback, WithoutListenersTheArgumentsComeBackUnchanged)
{
    iNewsWBXCallback relay;
    double progress = 12.5;
    QString file = "a.wav";
    bool cancel = false;
    relay.Progress(progress, file, cancel);
    EXPECT_EQ(progress, 12.5);
    EXPECT_EQ(file, "a.wav");
    EXPECT_FALSE(cancel);
}

TEST(iNewsWBXCallback, AListenerCanCancelAndChangeTheArguments)
{
    iNewsWBXCallback relay;
    // A lambda connected without a context object runs directly inside the emit, so its writes are
    // in the caller's variables before Progress returns.
    QObject::connect(&relay, &iNewsWBXCallback::ProgressReported, [](double &progress, QString &file, bool &cancel) {
        progress = 100;
        file += ".part";
        cancel = true;
    });
    double progress = 50;
    QString file = "a.wav";
    bool cancel = false;
    relay.Progress(progress, file, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(file, "a.wav.part");
}
