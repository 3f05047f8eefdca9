#include "TessalineErrors/StackCapture.h"

#include <QDir>
#include <gtest/gtest.h>

using tessaline::StackCapture;

namespace {
[[gnu::noinline]] StackCapture captureHere() {
    auto s = StackCapture::capture(0);
    asm volatile("");
    return s;
}
} // namespace

TEST(StackCapture, FramesEndWithTheCallerAndImagesCarryBuildIDs) {
    auto stack = captureHere();
    ASSERT_FALSE(stack.frames.empty());
    EXPECT_LE(stack.frames.size(), 50u);
    // The frame nearest the capture is last and lies in this test binary, inside the app folder.
    EXPECT_TRUE(stack.frames.back().inApp);
    ASSERT_FALSE(stack.images.empty());
    for (const auto& image : stack.images) {
        EXPECT_EQ(image.uuid.size(), 36);
        EXPECT_EQ(image.uuid, image.uuid.toUpper());
        auto entry = image.debugImage();
        EXPECT_TRUE(entry["image_addr"].toString().startsWith("0x"));
        EXPECT_EQ(entry["debug_id"].toString(), image.uuid);
    }
    // Two frames in one image give one image entry.
    QSet<QString> paths;
    for (const auto& image : stack.images) EXPECT_FALSE(paths.contains(image.path)), paths.insert(image.path);
}

TEST(StackCapture, HomeFolderIsAbbreviatedAndUnknownAddressesAreBareFrames) {
    const QString home = QDir::homePath();
    std::vector<void*> addresses{reinterpret_cast<void*>(&captureHere), reinterpret_cast<void*>(0x10)};
    auto stack = StackCapture::fromAddresses(addresses, "/nowhere", "/");
    ASSERT_EQ(stack.frames.size(), 2u);
    EXPECT_FALSE(stack.frames[0].image);  // reversed: the bare address comes first
    EXPECT_FALSE(stack.frames[0].inApp);
    ASSERT_TRUE(stack.frames[1].image);
    EXPECT_TRUE(stack.frames[1].image->startsWith("~"));
    EXPECT_FALSE(stack.frames[1].inApp);
    (void)home;
}

TEST(StackCapture, ShortStackGivesNothing) {
    auto stack = StackCapture::capture(1000);
    EXPECT_TRUE(stack.frames.empty());
    EXPECT_TRUE(stack.images.empty());
}
