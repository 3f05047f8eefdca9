#include "Corvella/shell/CorvellaLauncher.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvella;
using Action = LaunchRequest::Action;

TEST(CorvellaLauncher, CommandLines) {
    struct Case {
        QStringList arguments;
        Action action;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{}, Action::run, 0, ""},
        {{"--autostart", "talk.wav", "https://example.com/a.m4a"}, Action::run, 0, ""},
        {{"--help"}, Action::help, 0, "Usage: corvella"},
        {{"talk.wav", "-h"}, Action::help, 0, "--version"},
        {{"--version"}, Action::version, 0, "Corvella "},
        // Help wins over a wrong option anywhere on the line, as with most tools.
        {{"--frobnicate", "--help"}, Action::help, 0, "Usage"},
        {{"--frobnicate"}, Action::usageError, 2, "corvella: unknown option '--frobnicate'"},
        {{"talk.wav", "-x"}, Action::usageError, 2, "Try 'corvella --help'"},
        // The actions, their values and their mistakes.
        {{"--help"}, Action::help, 0, "--search-notes QUERY"},
        {{"--capture-note", "-x", "--title", "--frobnicate"}, Action::intent, 0, ""},
        {{"--autostart", "--add-task", "Call Ana", "--bucket", "waiting"}, Action::intent, 0, ""},
        {{"--title", "Shop"}, Action::usageError, 2, "corvella: '--title' goes with '--capture-note'"},
        {{"--search-notes"}, Action::usageError, 2, "needs a value"},
        {{"--start-dictation", "--frobnicate"}, Action::usageError, 2, "unknown option '--frobnicate'"},
    };
    for (const Case& c : cases) {
        const LaunchRequest r = CorvellaLauncher::parse(c.arguments, QStringLiteral("corvella"));
        EXPECT_EQ(r.action, c.action) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.says))) << r.message.toStdString();
    }
}

// A folder variable whose bytes are not UTF-8 cannot name its folder in any path held as text: the launch
// says so and stops, rather than making and using another folder with U+FFFD in its name (for the runtime
// folder: the single-instance socket, and the session bus looked for there).
TEST(CorvellaLauncher, RefusesFolderVariablesThatAreNotUtf8) {
    for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        SCOPED_TRACE(variable);
        const QByteArray savedValue = qgetenv(variable), savedDisplay = qgetenv("DISPLAY"),
                         savedWayland = qgetenv("WAYLAND_DISPLAY");
        const bool hadValue = qEnvironmentVariableIsSet(variable), hadDisplay = qEnvironmentVariableIsSet("DISPLAY"),
                   hadWayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + "/data\xff\xfe";
        qputenv(variable, folder);
        // Without a display the launch would stop there anyway; the folders are looked at first.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        char program[] = "corvella";
        char* argv[] = {program, nullptr};
        ::testing::internal::CaptureStderr();
        const int code = CorvellaLauncher::main(1, argv, nullptr);
        const std::string said = ::testing::internal::GetCapturedStderr();
        const auto restore = [](const char* name, bool had, const QByteArray& value) {
            if (had)
                qputenv(name, value);
            else
                qunsetenv(name);
        };
        restore(variable, hadValue, savedValue);
        restore("DISPLAY", hadDisplay, savedDisplay);
        restore("WAYLAND_DISPLAY", hadWayland, savedWayland);
        EXPECT_EQ(code, 1);
        EXPECT_NE(said.find(variable), std::string::npos) << said;
        EXPECT_NE(said.find("\\xff\\xfe) is not valid UTF-8"), std::string::npos) << said;
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
}
