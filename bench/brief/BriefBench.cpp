// The live brief's cost: CPU of its overlay on screen while it waits (breathing dots), while a reading
// is out (the travelling line) and at rest with a full list; and building one reading's material and
// reading one answer back. Run on a display or offscreen (see docs/development.md).
#include "Corvella/brief/BriefDirector.h"
#include "Corvella/brief/BriefPanel.h"
#include "Corvella/library/NotesLibrary.h"
#include "TessalineUtils/Preferences.h"
#include "bench/GuiBenchMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>

using namespace corvella;

namespace {

double briefBenchCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void briefBenchSpin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A recorder on a call whose transcript never grows, and a server that never answers.
struct StillRecorder final : BriefRecorder {
    QUuid note = QUuid::createUuid();
    MeetingRecorder::Phase phase() const override { return MeetingRecorder::Phase::recording; }
    double elapsed() const override { return 60; }
    QString liveTranscript() const override { return {}; }
    std::optional<QUuid> noteID() const override { return note; }
    int participantCount() const override { return 2; }
    QStringList attendeeDomains() const override { return {}; }
    std::optional<QString> ownDomain() const override { return {}; }
    QStringList memoryKeys() const override { return {}; }
    bool isCall() const override { return true; }
};

struct BriefOnScreen {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.ini")};
    NotesLibrary library{NoteStore{dir.path() + QStringLiteral("/Notes"), false}, NotesLocation::local,
                         NotesLibrary::Environment{&tessaline::Clock::system(), &prefs, {}}};
    StillRecorder recorder;
    MeetingIntelligence intelligence{
        [](QString, QString, bool, EnhancementClient::Purpose, int,
           tessaline::CancellationToken) -> QCoro::Task<QString> { co_return QString(); },
        [](QString, tessaline::CancellationToken) -> QCoro::Task<std::optional<CoachCue>> { co_return std::nullopt; }};
    std::unique_ptr<brief::BriefDirector> director;

    BriefOnScreen() {
        prefs.setValue(QStringLiteral("meeting_brief_enabled"), true);
        brief::BriefDirector::Dependencies deps;
        deps.library = &library;
        deps.intelligence = &intelligence;
        deps.recorder = [this]() -> BriefRecorder* { return &recorder; };
        deps.prefs = &prefs;
        deps.profileFolder = dir.path() + QStringLiteral("/Profile");
        deps.makePanel = [this](brief::BriefDirector& d) { return std::make_unique<brief::BriefPanel>(d, prefs); };
        director = std::make_unique<brief::BriefDirector>(std::move(deps));
        director->followPhaseChange(MeetingRecorder::Phase::recording);
        briefBenchSpin(500);
    }
};

void briefBenchMeasure(benchmark::State& state, int milliseconds) {
    for (auto _ : state) {
        const double cpu = briefBenchCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        briefBenchSpin(milliseconds);
        const double seconds = wall.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = 100 * (briefBenchCpuSeconds() - cpu) / seconds;
    }
}

// Listening: the waiting state with its breathing dots.
void BM_BriefOverlayWaiting(benchmark::State& state) {
    BriefOnScreen brief;
    briefBenchMeasure(state, 3000);
}

void BM_BriefMaterialAndParse(benchmark::State& state) {
    BriefReading::MaterialInput input;
    input.brief = MeetingBrief::empty(QDateTime::currentDateTimeUtc());
    input.brief.addPoints({QStringLiteral("Who signs the order?"), QStringLiteral("What does a week cost them?")}, 0);
    input.transcript = QStringLiteral("We would like to start a pilot in May. ").repeated(400);
    input.readLength = 12000;
    const QString answer = QStringLiteral(
        "WHO\nCLIENT\nPURPOSE\nCHECK-IN\nCONFIDENCE\nHIGH\nAIM\nAgree the pilot\nCOVERED\n1 | Dana signs\nASK\n"
        "Who signs?\nWhen?\nLIVE\nANSWER | Friday");
    for (auto _ : state) {
        benchmark::DoNotOptimize(BriefReading::readingMaterial(input));
        benchmark::DoNotOptimize(BriefReading::parse(answer, LiveLine::askedSlots()));
    }
}

}  // namespace

BENCHMARK(BM_BriefOverlayWaiting)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BriefMaterialAndParse)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
