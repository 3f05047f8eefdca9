#include "Corvella/updates/UpdateServices.h"

#include <gtest/gtest.h>

using namespace corvella;

TEST(UpdatePanelTexts, TheInstallButtonNamesTheBrowserWhenItCannotInstall) {
    EXPECT_EQ(applicationPanelCopy(true).install, "Download and Restart");
    EXPECT_EQ(applicationPanelCopy(false).install, "Download in Your Browser");
    EXPECT_EQ(applicationPanelCopy(false).readySubtitle, "Ready, installs at the next quiet moment");
    EXPECT_EQ(applicationPanelCopy(false).staging, QString::fromUtf8("Checking the download\u2026"));
}
