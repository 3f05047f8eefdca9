// The stores there is one of per process (the dictation history, the shared tasks) keep the settings they were
// made with, and the panes' models reach them. Run as one process, a store first made inside a test that put
// settings of its own in the standard ones' place would read those settings after the test had freed them.
#include "Corvella/dictation/TranscriptHistory.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Preferences.h"

#include <gtest/gtest.h>

namespace {

// The history lives as long as the process: made before the first test, on the process's own settings.
struct HistoryOnProcessSettings : ::testing::Environment {
    void SetUp() override { corvella::TranscriptHistoryStore::shared(); }
};

// The shared tasks may be dropped and made again by a test: once a test has ended, tasks made on its settings
// go with them.
struct TasksEndWithTheirSettings : ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        corvella::TasksLibrary* tasks = corvella::TasksLibrary::existing();
        if (tasks && &tasks->preferences() != &tessaline::Preferences::standard()) delete tasks;
    }
};

const bool processStoresKept = [] {
    ::testing::AddGlobalTestEnvironment(new HistoryOnProcessSettings);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TasksEndWithTheirSettings);
    return true;
}();

}  // namespace
