#include "TessalineUtils/LogSubsystem.h"
#include "TessalineUtils/MemoryFootprint.h"

#include <gtest/gtest.h>

using namespace tessaline;

TEST(MemoryFootprint, FormatsMebibytesWithOneDecimal) {
    EXPECT_EQ(MemoryFootprint::format(123456789), "117.7 MB");
    EXPECT_EQ(MemoryFootprint::format(1048576), "1.0 MB");
    EXPECT_EQ(MemoryFootprint::format(0), "N/A");
    EXPECT_EQ(MemoryFootprint::format(std::nullopt), "N/A");
}

TEST(MemoryFootprint, ReadsPrivateMemoryFromTheStatusText) {
    const QByteArray status =
        "Name:\tcorvella\nVmRSS:\t  50000 kB\nRssAnon:\t   30000 kB\nRssFile:\t   20000 kB\nVmSwap:\t    1000 kB\n";
    EXPECT_EQ(MemoryFootprint::fromStatus(status), 31000u * 1024);
    EXPECT_EQ(MemoryFootprint::residentFromStatus(status), 50000u * 1024);
    EXPECT_FALSE(MemoryFootprint::fromStatus("Name:\tx\n"));
    EXPECT_FALSE(MemoryFootprint::fromStatus("RssAnon:\t0 kB\n"));
    EXPECT_FALSE(MemoryFootprint::fromStatus("RssAnon:\tlots kB\n"));
    // A longer name that starts with the field's name is another field.
    EXPECT_FALSE(MemoryFootprint::fromStatus("RssAnonymous:\t5 kB\n"));
}

TEST(MemoryFootprint, ThisProcessHasOne) {
    ASSERT_TRUE(MemoryFootprint::current());
    EXPECT_TRUE(MemoryFootprint::formatted().endsWith(" MB"));
}

TEST(LogSubsystem, LoggersMadeAfterUseWriteUnderTheApplication) {
    const QString before = LogSubsystem::current();
    EXPECT_STREQ(LogSubsystem::category("Probe").categoryName(), (before + ".Probe").toUtf8().constData());
    LogSubsystem::use("com.corvella");
    EXPECT_STREQ(LogSubsystem::category("Probe").categoryName(), "com.corvella.Probe");
    LogSubsystem::use(before);
}
