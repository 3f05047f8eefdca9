#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

IsolatedHome::IsolatedHome()
    : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldData_(qgetenv("XDG_DATA_HOME")),
      oldCache_(qgetenv("XDG_CACHE_HOME")) {
    qputenv("HOME", dir_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (dir_.path() + "/cache").toLocal8Bit());
}

IsolatedHome::~IsolatedHome() {
    qputenv("HOME", oldHome_);
    qputenv("XDG_CONFIG_HOME", oldConfig_);
    qputenv("XDG_DATA_HOME", oldData_);
    qputenv("XDG_CACHE_HOME", oldCache_);
}

PrivateProcessHome::PrivateProcessHome() {
    // A test program started by another test (a child it kills, say) uses the folders its parent gave it.
    if (std::getenv("CORVELLA_TEST_PRIVATE_HOME")) return;
    // Made before Qt is set up, so with the C library rather than QTemporaryDir.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvella-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    root_ = QByteArray::fromStdString(pattern);
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "/home"},          {"XDG_CONFIG_HOME", "/config"}, {"XDG_DATA_HOME", "/data"},
        {"XDG_CACHE_HOME", "/cache"}, {"XDG_STATE_HOME", "/state"},   {"XDG_RUNTIME_DIR", "/run"},
    };
    for (const auto& [name, sub] : folders) {
        const QByteArray path = root_ + sub;
        ::mkdir(path.constData(), 0700);
        ::setenv(name, path.constData(), 1);
    }
    ::setenv("CORVELLA_TEST_PRIVATE_HOME", root_.constData(), 1);
}

PrivateProcessHome::~PrivateProcessHome() {
    if (root_.isEmpty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_.toStdString(), ignored);
}

} // namespace testsupport
