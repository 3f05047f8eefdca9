#pragma once

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

namespace bench {

// What a benchmark made once for the others to share (a library on disk, with its threads and watchers)
// ends here, after the last benchmark and while the application still exists: as a function-static it
// would end after the application, with Qt torn down under it.
inline std::vector<std::function<void()>>& atAppEnd() {
    static std::vector<std::function<void()>> ends;
    return ends;
}
inline void endWithApp(std::function<void()> end) {
    atAppEnd().push_back(std::move(end));
}

}  // namespace bench

// The main of a benchmark that needs a GUI application: offscreen unless a display is given.
inline int runGuiBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The last made ends first, as statics would.
    for (auto& ends = bench::atAppEnd(); !ends.empty(); ends.pop_back()) ends.back()();
    return 0;
}
