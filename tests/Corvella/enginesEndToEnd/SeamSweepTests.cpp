// Generated speech through the recogniser's real roads with the tiny test networks, where a tone is a
// known word: random word sequences (repeated words and phrases, random silences) whose words start
// on every 0.1 s over the seams where pieces of one recording meet: the overlapping windows of long
// audio, the stretches a dictation decodes while the user speaks, and the windows of a file or a
// meeting. The text must be the words spoken, each once, in order.
//
// Each run takes a fixed set of seeds and as many fresh ones; a failure names its seed, which
// CORVELLA_SEAM_SEED replays alone. CORVELLA_SEAM_LONG=1 (by hand) adds recordings up to 20 minutes.

#include "Corvella/dictation/DictationSession.h"
#include "Corvella/engines/WindowedTranscriber.h"
#include "Corvella/postprocess/TextPostProcessor.h"
#include "TessalineTranscription/ASR/ChunkProcessor.h"
#include "TessalineTranscription/ASR/DictationStretches.h"
#include "TessalineUtils/Preferences.h"
#include "support/TestSupport.h"
#include "tests/Corvella/engines/InstalledModels.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <qcoro/qcorosignal.h>

#include <cmath>
#include <random>

using namespace corvella;
using namespace std::chrono_literals;
using testsupport::await;

namespace {

constexpr int64_t kRate = 16000;
const LocaleLanguage kEnglish(QStringLiteral("en-US"));

// The words the tiny networks hear, by tone frequency (the full stop is left out: it joins its word).
const std::vector<std::pair<QString, double>>& tones() {
    static const auto table = [] {
        QFile file(QStringLiteral(CORVELLA_ML_TEST_MODELS "/tiny_tones.json"));
        file.open(QIODevice::ReadOnly);
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        std::vector<std::pair<QString, double>> out;
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.key() != QLatin1String(".")) out.emplace_back(it.key(), it.value().toDouble());
        return out;
    }();
    return table;
}

struct Word {
    int tone = 0;
    double start = 0;
    double length = 0;
};

struct Spoken {
    std::vector<Word> words;
    double seconds = 0;

    std::string text() const {
        QStringList out;
        for (const auto& w : words) out << tones()[size_t(w.tone)].first;
        return out.join(u' ').toStdString();
    }
    std::vector<float> samples() const {
        std::vector<float> out(size_t(seconds * kRate), 0.0f);
        for (const auto& w : words) {
            const double f = tones()[size_t(w.tone)].second;
            const auto from = size_t(w.start * kRate);
            const auto n = size_t(w.length * kRate);
            for (size_t i = 0; i < n && from + i < out.size(); ++i)
                out[from + i] = 0.3f * float(std::sin(2 * M_PI * f * double(i) / double(kRate)));
        }
        return out;
    }
    // Where each word starts, for a failure's report.
    QString timeline() const {
        QStringList out;
        for (const auto& w : words)
            out << QStringLiteral("%1@%2").arg(tones()[size_t(w.tone)].first).arg(w.start, 0, 'f', 2);
        return out.join(u' ');
    }
};

// Random words with repeated words and phrases and random silences, starting `lead` seconds in, for
// about `seconds`. Two neighbours are never the same word: the networks hear a tone held on as one.
Spoken compose(std::mt19937_64& random, double seconds, double lead) {
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    auto chance = [&](double p) { return uniform(0, 1) < p; };
    const int count = int(tones().size());
    Spoken spoken;
    std::vector<int> queued;
    double t = lead;
    while (true) {
        const double length = uniform(0.3, 1.0);
        if (t + length > seconds - 0.3) break;
        int tone;
        if (queued.empty() && spoken.words.size() >= 3 && chance(0.3)) {
            // A phrase said before, said again.
            const size_t n = std::min<size_t>(spoken.words.size(), 2 + size_t(random() % 7));
            const size_t from = size_t(random() % (spoken.words.size() - n + 1));
            for (size_t i = from; i < from + n; ++i) queued.push_back(spoken.words[i].tone);
        }
        if (!queued.empty()) {
            tone = queued.front();
            queued.erase(queued.begin());
        } else {
            tone = int(random() % size_t(count));
        }
        if (!spoken.words.empty() && tone == spoken.words.back().tone) tone = (tone + 1) % count;
        spoken.words.push_back({tone, t, length});
        t += length + (chance(0.15) ? uniform(0.8, 4.0) : uniform(0.05, 0.6));
    }
    spoken.seconds = seconds;
    return spoken;
}

// The words of a text, one space apart.
std::string heard(const QString& text) {
    return text.split(u' ', Qt::SkipEmptyParts).join(u' ').toStdString();
}

// One router over the Parakeet engine and the tiny networks for the whole suite.
class SeamSweep : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        // A tiny network gains nothing from more threads, and the cases run side by side.
        if (qEnvironmentVariableIsEmpty("CORVELLA_ML_THREADS")) qputenv("CORVELLA_ML_THREADS", "1");
        // Thousands of decodes: their log lines would bury a failure.
        if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
            QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
        home_ = new testsupport::IsolatedHome;
        prefs_ = new tessaline::Preferences(home_->path() + QStringLiteral("/prefs.conf"));
        gate_ = new AsrGate;
        installed_ = new enginetest::InstalledRouter(QStringLiteral(CORVELLA_ML_TEST_MODELS "/parakeet-ultra-coreml"),
                                                     *prefs_, *gate_);
    }
    static void TearDownTestSuite() {
        delete installed_;
        delete gate_;
        delete prefs_;
        delete home_;
        tessaline::TranscriptionRuntime::setEnvironment(std::nullopt);
    }
    void SetUp() override { ASSERT_TRUE(installed_->installed()); }

    static EngineRouter& router() { return *installed_->router(); }

    // A file: read in pieces as a decoder hands them over, then what is left as the last window.
    static std::string file(const std::vector<float>& samples, size_t piece) {
        return windowed(samples, piece, [](WindowedTranscriber& transcriber) -> QCoro::Task<> {
            if (transcriber.pending().size() >= size_t(WindowedTranscriber::minimumFinalSamples))
                co_await transcriber.transcribePending(true);
        });
    }

    // A meeting: transcribed live as the pump drains half a second at a time, flushed when it stops.
    static std::string meeting(const std::vector<float>& samples) {
        return windowed(samples, 8000,
                        [](WindowedTranscriber& transcriber) -> QCoro::Task<> { co_await transcriber.flush(0); });
    }

    static std::string windowed(const std::vector<float>& samples, size_t piece,
                                const std::function<QCoro::Task<>(WindowedTranscriber&)>& end) {
        WindowedTranscriber transcriber(installed_->router(), kEnglish, AsrGate::Priority::background, {}, *gate_);
        for (size_t at = 0; at < samples.size(); at += piece)
            await(transcriber.append(
                std::vector<float>(samples.begin() + std::ptrdiff_t(at),
                                   samples.begin() + std::ptrdiff_t(std::min(samples.size(), at + piece)))));
        await(end(transcriber));
        return heard(transcriber.settledText());
    }

    // A dictation: stretches decoded while the user speaks (each poll brings a quarter second), then
    // the release decodes the rest.
    static std::pair<std::string, int64_t> dictation(const std::vector<float>& samples, int lag = 0) {
        tessaline::ManualClock clock;
        int64_t available = 0;
        tessaline::StretchSource source{
            [&] { return available; },
            [&](int64_t from, int64_t to) { return std::vector<float>(samples.begin() + from, samples.begin() + to); }};
        const auto stretching = router().stretchingEngine(kEnglish);
        if (!stretching) return {"<no stretching engine>", 0};
        auto engine = stretching->engine;
        const LocaleLanguage matched = stretching->language;
        tessaline::DictationStretches stretches(
            source, tessaline::DictationStretches::Configuration::dictation(),
            [engine, matched](const std::vector<float>& piece) -> QCoro::Task<QString> {
                auto decoding = engine->transcribeStretch(piece, matched);
                co_return co_await std::move(decoding);
            },
            clock);
        stretches.start();
        // A stretch's decode takes `lag` polls of speech: its text arrives while more audio comes in.
        int polls = 0;
        while (available < int64_t(samples.size())) {
            available = std::min<int64_t>(available + 4000, int64_t(samples.size()));
            clock.advance(250ms);
            if (!stretches.isDecoding()) continue;
            if (++polls <= lag) continue;
            polls = 0;
            await([](tessaline::DictationStretches& s) -> QCoro::Task<> {
                co_await qCoro(&s, &tessaline::DictationStretches::stretchFinished);
            }(stretches));
        }
        stretches.stopListening();
        constexpr size_t trailing = 4800;
        DictationSession session(
            [](tessaline::SharedSamples recording, LocaleLanguage language) -> QCoro::Task<Transcript> {
                auto decoding = router().transcribe(recording.paddedWithZeros(trailing), std::move(language));
                co_return co_await std::move(decoding);
            },
            {}, {}, {});
        const auto transcript =
            await(session.recognize(tessaline::SharedSamples::withZerosAfter(samples, trailing), kEnglish, &stretches));
        return {heard(transcript.text()), stretches.stretchCount()};
    }

    static testsupport::IsolatedHome* home_;
    static tessaline::Preferences* prefs_;
    static AsrGate* gate_;
    static enginetest::InstalledRouter* installed_;
};

testsupport::IsolatedHome* SeamSweep::home_ = nullptr;
tessaline::Preferences* SeamSweep::prefs_ = nullptr;
AsrGate* SeamSweep::gate_ = nullptr;
enginetest::InstalledRouter* SeamSweep::installed_ = nullptr;

// Where the long-audio windows of a recording of `seconds` overlap, as [start, end) in seconds.
std::vector<std::pair<double, double>> windowSeams(double seconds) {
    tessaline::ChunkProcessor processor;
    processor.totalSamples = int64_t(seconds * kRate);
    const auto plans = processor.makePlans();
    std::vector<std::pair<double, double>> seams;
    for (size_t k = 1; k < plans.size(); ++k)
        seams.emplace_back(double(plans[k].chunkStart) / kRate, double(plans[k - 1].chunkEnd) / kRate);
    return seams;
}

// The fixed seeds, and as many fresh ones; CORVELLA_SEAM_SEED runs one alone.
std::vector<uint64_t> seeds(size_t fixed) {
    if (const QByteArray one = qgetenv("CORVELLA_SEAM_SEED"); !one.isEmpty()) return {one.toULongLong()};
    std::vector<uint64_t> out;
    for (uint64_t s = 1; s <= fixed; ++s) out.push_back(s);
    std::random_device device;
    for (size_t i = 0; i < fixed; ++i) out.push_back((uint64_t(device()) << 32) | device());
    return out;
}

bool longRun() {
    return qEnvironmentVariableIntValue("CORVELLA_SEAM_LONG") == 1;
}

// One word, and a word with neighbours, starting on every 0.1 s from a second before each window
// overlap to past its end (every overlap of the recording at once), through the file road.
void sweepWindowSeams(double seconds, const std::function<std::string(const std::vector<float>&)>& road) {
    const auto seams = windowSeams(seconds);
    ASSERT_FALSE(seams.empty());
    int recordings = 0;
    for (double shift = 0; shift < seams.front().second - seams.front().first + 1.5; shift += 0.1) {
        for (const bool neighbours : {false, true}) {
            Spoken spoken;
            spoken.seconds = seconds;
            // Words differ from one seam to the next: the networks hear one word said twice in a row as one.
            int neighbour = 0, probe = 5;
            for (const auto& seam : seams) {
                const double start = seam.first - 1.0 + shift;
                if (neighbours) spoken.words.push_back({neighbour++, start - 1.3, 0.6});
                spoken.words.push_back({probe++, start, 0.6});
                if (neighbours && start + 1.5 < seconds - 0.1) spoken.words.push_back({neighbour++, start + 0.9, 0.6});
            }
            EXPECT_EQ(road(spoken.samples()), spoken.text())
                << seconds << " s recording, overlaps from " << seams.front().first
                << " s: " << spoken.timeline().toStdString();
            ++recordings;
        }
    }
    std::printf("%d recordings of %.2f s, %zu window seams each\n", recordings, seconds, seams.size());
}

// Random sequences through one road, each shifted on by a tenth of a second at a time so that its
// words start on every 0.1 s across the seams they meet.
void sweepRandom(const char* name, const std::function<std::string(const std::vector<float>&, uint64_t)>& road) {
    const size_t fixed = longRun() ? 40 : 10;
    size_t sequences = 0;
    double seconds = 0;
    for (const uint64_t seed : seeds(fixed)) {
        std::mt19937_64 random(seed);
        // Mostly short: each length meets a different set of seams.
        const double longest = longRun() ? 1200 : 60;
        const double length = std::exp(std::uniform_real_distribution<double>(0, std::log(longest))(random));
        for (int shift = 0; shift < (length < 3 ? 3 : 10); ++shift) {
            const double lead = 0.1 + 0.1 * shift;
            std::mt19937_64 words(seed);
            const Spoken spoken = compose(words, length + lead, lead);
            if (spoken.words.empty()) continue;
            const std::string got = road(spoken.samples(), seed);
            EXPECT_EQ(got, spoken.text())
                << name << ", seed " << seed << " (CORVELLA_SEAM_SEED=" << seed << "), " << spoken.seconds
                << " s, words from " << lead << " s: " << spoken.timeline().toStdString();
            ++sequences;
            seconds += spoken.seconds;
            if (got != spoken.text()) return;
        }
    }
    std::printf("%s: %zu sequences, %.0f s of speech\n", name, sequences, seconds);
}

}  // namespace

TEST_F(SeamSweep, AWordOverTheSeamOfTwoWindowsIsHeardOnce) {
    sweepWindowSeams(16.06, [](const std::vector<float>& samples) { return file(samples, samples.size()); });
}

TEST_F(SeamSweep, AWordOverTheSeamsOfThreeWindowsIsHeardOnce) {
    sweepWindowSeams(29.5, [](const std::vector<float>& samples) { return file(samples, samples.size()); });
}

TEST_F(SeamSweep, RandomSequencesThroughAFileAreHeardWordForWord) {
    // Read in pieces of one to seven seconds, as a decoder hands them over.
    sweepRandom("file", [](const std::vector<float>& samples, uint64_t seed) {
        return file(samples, size_t(kRate) * (1 + seed % 7));
    });
}

TEST_F(SeamSweep, RandomSequencesThroughAMeetingAreHeardWordForWord) {
    sweepRandom("meeting", [](const std::vector<float>& samples, uint64_t) { return meeting(samples); });
}

TEST_F(SeamSweep, RandomSequencesThroughADictationAreHeardWordForWord) {
    sweepRandom("dictation", [](const std::vector<float>& samples, uint64_t seed) {
        // Each stretch's text arrives up to two seconds after it was sent.
        return dictation(samples, int(seed % 9)).first;
    });
}

// A list said three times over (and part of it once more), held on one key, is typed whole: the clean-up
// that drops a speaker's restarts leaves a phrase said three or more times running.
TEST_F(SeamSweep, AListDictatedThreeTimesOverIsTypedWhole) {
    Spoken spoken;
    double t = 0.3;
    for (int i = 0; i < 28; ++i, t += 1.0) spoken.words.push_back({i % 8, t, 0.6});
    spoken.seconds = t + 0.5;
    const auto [text, early] = dictation(spoken.samples());
    EXPECT_EQ(text, spoken.text());
    PostProcessContext context;
    context.cleanupLevel = AutoCleanupLevel::light;
    context.dictationLanguageCodes = {QStringLiteral("en-US")};
    EXPECT_EQ(heard(TextPostProcessor::postProcess(QString::fromStdString(text), context, *prefs_)), spoken.text())
        << early << " stretches decoded early";
}
