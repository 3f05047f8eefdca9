#include "platform/calendar/EdsCalendarStore.h"
#include "platform/calendar/IcsCalendarStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

TEST(DesktopCalendarStore, WithoutASessionBusTheFolderOfFilesIsTheStore) {
    // No bus of the user's is reached, and none is started for the question.
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/Calendars"_qs;
    auto store = platform::makeDesktopCalendarStore(folder);
    auto* files = dynamic_cast<platform::IcsCalendarStore*>(store.get());
    ASSERT_TRUE(files);
    EXPECT_EQ(files->folder(), folder);

    // A bus with no calendar server on it: the same.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.path().toLocal8Bit() + "/no-bus");
    store = platform::makeDesktopCalendarStore(folder);
    EXPECT_TRUE(dynamic_cast<platform::IcsCalendarStore*>(store.get()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

}  // namespace
