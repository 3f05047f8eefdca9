// Opening a library of 5,000 tasks and a year of focus days, and one Today pane refresh over 200 open
// tasks (which has to fit in a frame, 16 ms).
#include "Corvella/notes/RecordFiles.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "Corvella/taskviews/TaskViewsServices.h"
#include "Corvella/taskviews/TodayPaneModel.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace corvella;

namespace {

const QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);

// A private library root with `tasks` task files and a focus file for each of the last 365 days.
struct Fixture {
    QTemporaryDir root;
    tessaline::ManualClock clock{start.addDays(365)};
    tessaline::Preferences prefs{root.path() + "/prefs.ini"};

    explicit Fixture(int tasks) {
        qputenv("XDG_DATA_HOME", root.path().toUtf8());
        LibraryFolder folder(false);
        const TaskStore store{root.path() + "/Corvella/Tasks", false};
        for (int i = 0; i < tasks; ++i) {
            TaskItem t;
            t.id = QUuid::createUuid();
            t.title = QStringLiteral("Task number %1 about the plan").arg(i);
            t.bucket = i % 4 == 3 ? TaskBucket::done : TaskBucket::next;
            t.createdAt = t.updatedAt = start.addSecs(i * 60);
            t.project = QStringLiteral("Project %1").arg(i % 12);
            t.effort = i % 3 == 0 ? std::optional(TaskEffort::quick) : std::nullopt;
            RecordFiles::write(t, store, folder);
        }
        const FocusStore focus{root.path() + "/Corvella/Focus"};
        for (int d = 0; d < 365; ++d) {
            DailyFocus day;
            day.day = dayKeyOf(start.addDays(d));
            day.outcome = QStringLiteral("Outcome of day %1").arg(d);
            day.status = d % 3 ? FocusStatus::done : FocusStatus::missed;
            day.committedAt = start.addDays(d);
            focus.write(day);
        }
    }
    std::unique_ptr<TasksLibrary> open() {
        return std::make_unique<TasksLibrary>(NotesLocation::local, std::nullopt, TasksEnvironment{&clock, &prefs});
    }
};

void BM_OpenLibrary(benchmark::State& state) {
    Fixture fixture(5000);
    for (auto _ : state) {
        auto library = fixture.open();
        benchmark::DoNotOptimize(library->tasks().size());
        if (library->tasks().size() != 5000 || library->days().size() != 365) state.SkipWithError("load incomplete");
    }
}
BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TodayRefresh(benchmark::State& state) {
    Fixture fixture(267);  // 200 open, the rest done
    auto library = fixture.open();
    TaskViewsServices::current().library = library.get();
    TaskViewsServices::current().preferences = &fixture.prefs;
    TodayPaneModel today;
    for (auto _ : state) {
        // Everything the pane reads on one evaluation.
        benchmark::DoNotOptimize(today.phase());
        benchmark::DoNotOptimize(today.keptLine());
        benchmark::DoNotOptimize(today.candidates());
        benchmark::DoNotOptimize(today.due());
        benchmark::DoNotOptimize(today.laneRows());
        benchmark::DoNotOptimize(today.lanes());
        benchmark::DoNotOptimize(today.blockBoxes());
        benchmark::DoNotOptimize(today.hourLabels());
    }
    TaskViewsServices::current() = TaskViewsServices{};
}
BENCHMARK(BM_TodayRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
