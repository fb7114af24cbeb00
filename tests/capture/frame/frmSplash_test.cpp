// The start-up window as it opens: its texts stand clear of the logo and inside the window.
#include <gtest/gtest.h>

#include "capture/frame/frmSplash.h"

#include <QLabel>

namespace {

QLabel *labelShowing(const frmSplash &splash, const QString &text)
{
    // Only the exact text matches, so a reworded caption gives null and fails the test's
    // assertion.
    for (QLabel *label : splash.findChildren<QLabel *>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

QLabel *logoOf(const frmSplash &splash)
{
    for (QLabel *label : splash.findChildren<QLabel *>()) {
        // A picture must be wider than 64 pixels to count as the logo, so a small icon on another
        // label is passed over.
        if (!label->pixmap().isNull() && label->pixmap().width() > 64)
            return label;
    }
    return nullptr;
}

TEST(SplashWindowTest, TheProductCaptionStandsClearOfTheLogo)
{
    frmSplash splash;
    splash.show();
    const QLabel *caption = labelShowing(splash, QStringLiteral("News Capture QX"));
    const QLabel *logo = logoOf(splash);
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(logo, nullptr);
    // Uses the size the text needs, not the size the label was given, so an overrun shows even
    // where the label itself ends before the logo.
    const QRect text(caption->pos(), caption->sizeHint());
    EXPECT_FALSE(text.intersects(logo->geometry()))
        << "the caption " << text.x() << ".." << text.right() << " runs into the logo at " << logo->x();
    EXPECT_GE(text.left(), 0);
    EXPECT_GE(caption->width(), caption->sizeHint().width()) << "the caption is cut";
}

} // namespace
