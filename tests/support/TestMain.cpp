#include "support/TestSupport.h"

#include "TessalineUtils/ProcessEnd.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {
// One file per process in the folder $variable names (when set), so that processes never share a file.
void addToLedger(const char* variable, const std::string& line) {
    const char* ledger = std::getenv(variable);
    if (!ledger || !*ledger) return;
    std::error_code error;
    std::filesystem::create_directories(ledger, error);
    std::ofstream(std::filesystem::path(ledger) /
                      (std::string(program_invocation_short_name) + "." + std::to_string(::getpid()) + ".txt"),
                  std::ios::app)
        << line << '\n';
}

bool holdsCrash(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const std::string folder = file.parent_path().filename().string();
    if (folder == "Crash Reports") return name.starts_with("crash-") && name.ends_with(".report");
    if (folder != "Diagnostics" || file.parent_path().parent_path().filename() != "Corvella" || !name.ends_with(".json"))
        return false;
    // A payload the next launch archived from a crash report; hang payloads carry no termination reason.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("\"terminationReason\"") != std::string::npos;
}
}  // namespace

int reportCrashesLeftIn(const QString& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(folder.toStdString(), fs::directory_options::skip_permission_denied, error);
    int crashes = 0;
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error) || !holdsCrash(it->path())) continue;
        ++crashes;
        const std::string line = std::string(program_invocation_short_name) +
                                 ": the application crashed under this test and left " + it->path().string();
        std::fprintf(stderr, "CRASH in %s\n", line.c_str());
        addToLedger("CORVELLA_CRASH_LEDGER", line);
    }
    return crashes;
}

namespace {
// Names each skipped case with its reason in $CORVELLA_SKIP_LEDGER: a suite's run passes as a whole, so
// scripts/run-tests.sh learns of its skipped cases from here.
class SkipLedger : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const ::testing::TestResult& result = *test.result();
        if (!result.Skipped()) return;
        std::string line = std::string(test.test_suite_name()) + "." + test.name();
        for (int i = 0; i < result.total_part_count(); ++i) {
            std::string reason = result.GetTestPartResult(i).message();
            if (!result.GetTestPartResult(i).skipped() || reason.empty()) continue;
            std::replace(reason.begin(), reason.end(), '\n', ' ');
            line += ": " + reason;
        }
        addToLedger("CORVELLA_SKIP_LEDGER", line);
    }
};
}  // namespace

int runAllTests() {
    ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    tests.listeners().Append(new SkipLedger);
    const int result = RUN_ALL_TESTS();
    // CTest's SKIP_RETURN_CODE: a run whose every case skipped tested nothing here, and says so.
    if (result == 0 && tests.test_to_run_count() > 0 && tests.skipped_test_count() == tests.test_to_run_count())
        return 77;
    return result;
}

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
      oldCache_(qgetenv("XDG_CACHE_HOME")), oldState_(qgetenv("XDG_STATE_HOME")),
      oldRuntime_(qgetenv("XDG_RUNTIME_DIR")) {
    qputenv("HOME", dir_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (dir_.path() + "/cache").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (dir_.path() + "/state").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (dir_.path() + "/run").toLocal8Bit());
    ::mkdir((dir_.path() + "/run").toLocal8Bit().constData(), 0700);
}

IsolatedHome::~IsolatedHome() {
    if (reportCrashesLeftIn(dir_.path()) > 0) ADD_FAILURE() << "the application crashed under this test";
    qputenv("HOME", oldHome_);
    qputenv("XDG_CONFIG_HOME", oldConfig_);
    qputenv("XDG_DATA_HOME", oldData_);
    qputenv("XDG_CACHE_HOME", oldCache_);
    qputenv("XDG_STATE_HOME", oldState_);
    qputenv("XDG_RUNTIME_DIR", oldRuntime_);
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

int PrivateProcessHome::exitCode(int testsResult) const {
    if (root_.isEmpty()) return testsResult;
    return reportCrashesLeftIn(QString::fromLocal8Bit(root_)) > 0 ? 1 : testsResult;
}

PrivateProcessHome::~PrivateProcessHome() {
    removeFolder();
}

void PrivateProcessHome::removeFolder() {
    if (root_.isEmpty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_.toStdString(), ignored);
    root_.clear();
}

int PrivateProcessHome::end(int code) {
    if (!tessaline::ProcessEnd::isWorkLeftRunning()) return code;
    removeFolder();
    tessaline::ProcessEnd::endIfWorkLeftRunning(code);
    return code;
}

} // namespace testsupport
