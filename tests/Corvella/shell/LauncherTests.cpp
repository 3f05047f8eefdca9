#include "Corvella/shell/CorvellaLauncher.h"

#include <gtest/gtest.h>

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
        {{"--capture-note", "-x", "--title", "--frobnicate"}, Action::run, 0, ""},
        {{"--autostart", "--add-task", "Call Ana", "--bucket", "waiting"}, Action::run, 0, ""},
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
