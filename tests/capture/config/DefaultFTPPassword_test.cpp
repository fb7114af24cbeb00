/*
 * Checks that the default FTP password is a built-in text of 26 characters with an at sign until
 * the machine-wide registry holds a value, which later calls then return.
 */
#include "capture/config/DefaultFTPPassword.h"

#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

TEST(DefaultFTPPassword, IsAMachineSetting)
{
    const QString builtIn = DefaultFTPPassword();
    EXPECT_EQ(builtIn.size(), 26);
    EXPECT_TRUE(builtIn.contains('@'));
    ASSERT_TRUE(platform::Registry::writeText(platform::Hive::Machine, "Software\\Corvane\\Zephra News v4.5\\Capture",
                                              "DefaultFTPPassword", "ftp@station.example"));
    EXPECT_EQ(DefaultFTPPassword(), "ftp@station.example");
}
