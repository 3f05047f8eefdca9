// Typing 1,000 characters by key events and by paste, and the delay from a physical key event
// to the hotkey machine's decision. Needs an X display:
//   bash tests/e2e/keys/run-under-xvfb.sh build/bench/keys/bench_keys
#include "Corvella/dictation/ModifierKeyMonitor.h"
#include "TessalineErrors/Signposts.h"
#include "TessalineUtils/Preferences.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/keys/KeySynthesizer.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>

// X11 last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using Steady = std::chrono::steady_clock;

namespace {

QLineEdit* field = nullptr;

QString thousandCharacters() {
    QString text;
    for (int i = 0; text.size() < 1000; ++i)
        text += (i % 25 == 24) ? QStringLiteral("é") : QString(QChar('a' + i % 26));
    return text;
}

void BM_TypeThousandByKeyEvents(benchmark::State& state) {
    const auto text = thousandCharacters();
    for (auto _ : state) {
        field->clear();
        const auto start = Steady::now();
        testsupport::await(platform::KeySynthesizer::shared().typeText(text));
        testsupport::spinUntil([&] { return field->text().size() >= text.size(); }, std::chrono::seconds(30));
        state.SetIterationTime(std::chrono::duration<double>(Steady::now() - start).count());
    }
}
BENCHMARK(BM_TypeThousandByKeyEvents)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PasteThousand(benchmark::State& state) {
    const auto text = thousandCharacters();
    for (auto _ : state) {
        field->clear();
        const auto start = Steady::now();
        QGuiApplication::clipboard()->setText(text);
        platform::KeySynthesizer::shared().pasteChord(false);
        testsupport::spinUntil([&] { return field->text().size() >= text.size(); }, std::chrono::seconds(30));
        state.SetIterationTime(std::chrono::duration<double>(Steady::now() - start).count());
    }
}
BENCHMARK(BM_PasteThousand)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_KeyEventToDecision(benchmark::State& state) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + QStringLiteral("/prefs.conf"));
    corvella::ModifierKeyMonitor monitor(platform::Accessibility::shared());
    monitor.configure(prefs);
    int callbacks = 0;
    Steady::time_point delivered;
    monitor.onActivate = [&](bool) { ++callbacks, delivered = Steady::now(); };
    monitor.onDeactivate = [&] { ++callbacks; };
    monitor.start();
    std::atomic<Steady::rep> decided{0};
    const int token = tessaline::dictationSignposter().addObserver([&](const tessaline::Signposter::Mark& mark) {
        if (mark.name == QLatin1String("key down")) decided = Steady::now().time_since_epoch().count();
    });
    Display* display = XOpenDisplay(nullptr);
    const unsigned int rightAlt = 108;
    double toMainThread = 0;
    for (auto _ : state) {
        decided = 0;
        const int before = callbacks;
        const auto start = Steady::now();
        XTestFakeKeyEvent(display, rightAlt, True, CurrentTime);
        XFlush(display);
        testsupport::spinUntil([&] { return callbacks > before; });
        state.SetIterationTime(
            std::chrono::duration<double>(Steady::duration(decided.load()) - start.time_since_epoch()).count());
        toMainThread += std::chrono::duration<double, std::milli>(delivered - start).count();
        XTestFakeKeyEvent(display, rightAlt, False, CurrentTime);
        XFlush(display);
        testsupport::spinUntil([&] { return callbacks > before + 1; });
    }
    state.counters["to_main_thread_ms"] = toMainThread / static_cast<double>(state.iterations());
    tessaline::dictationSignposter().removeObserver(token);
    XCloseDisplay(display);
    monitor.stop();
}
BENCHMARK(BM_KeyEventToDecision)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X display: bash tests/e2e/keys/run-under-xvfb.sh %s\n", argv[0]);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.resize(600, 40);
    edit.show();
    edit.activateWindow();
    testsupport::spinUntil([&] { return edit.isActiveWindow(); });
    edit.setFocus();
    field = &edit;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
