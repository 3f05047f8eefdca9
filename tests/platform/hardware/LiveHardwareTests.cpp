#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QThread>

#include "platform/hardware/Hardware.h"

using platform::hardware::Hardware;

// The microphone choice asks from the capture-start thread; it must get the main thread's answer
// without that thread touching the screen list.
TEST(LiveHardware, AnotherThreadReadsTheMainThreadsScreenList) {
    const int onMain = Hardware::live().connectedScreenCount();
    EXPECT_EQ(onMain, int(QGuiApplication::screens().size()));
    int onWorker = -1;
    bool builtIn = true;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        onWorker = Hardware::live().connectedScreenCount();
        builtIn = Hardware::live().hasBuiltInDisplay();
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_EQ(onWorker, onMain);
    EXPECT_FALSE(builtIn);  // the offscreen screen is no laptop panel
}
