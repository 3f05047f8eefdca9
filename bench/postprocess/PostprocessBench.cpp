// Post-processing time for a long dictation (20 minutes, about 3,000 words) and for a short one
// (30 words, the path from key release to text), with every stage and all five languages on; and
// for the dictation corpus of the tests, each language alone and with each other language on.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "Corvella/postprocess/TextPostProcessor.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/spelling/SpellChecker.h"
#include "tests/Corvella/postprocess/DictationCorpus.h"

using namespace Qt::StringLiterals;

namespace {

const QStringList& sentences() {
    static const QStringList s{
        u"um so I think we should meet on march twenty first at three thirty comma right question mark"_s,
        u"the budget is twenty five thousand dollars and fifty cents no wait twenty six thousand dollars period"_s,
        u"she said open quote we need to go uh well we need to go uh now close quote full stop"_s,
        u"the the second point is that the government ment report came in on the twenty second period"_s,
        u"je pense que nous avons deux cents euros virgule le premier mai c'est parfait point"_s,
        u"wir brauchen zwanzig Franken komma am dritten Mai um zehn Uhr neuer absatz"_s,
        u"necesitamos veinte euros el mayo cinco para la reunión de los cuarenta y dos clientes"_s,
        u"o preço é cinco reais no segundo dia e quarenta e dois centavos ponto final"_s,
        u"I I want to go to the I want to go to the park and walk five meters hmm thank you thank you"_s,
        u"call me at five five five one two three four and ask for U S A sales in nineteen ninety nine"_s};
    return s;
}

QString transcript(int words) {
    QStringList out;
    int count = 0;
    for (int i = 0; count < words; ++i) {
        const QString& s = sentences()[i % sentences().size()];
        out.append(s);
        count += int(s.count(u' ')) + 1;
    }
    return out.join(u' ');
}

corvella::VoiceTextProcessingOptions everything() {
    corvella::VoiceTextProcessingOptions o;
    o.normalizeSpokenNumbers = o.normalizePunctuation = o.removeFillerWords = o.removeRepeatedPhrases =
        o.applyIntentCorrections = o.useCustomDictionary = true;
    o.normalizationLanguages = {corvella::NormalizationLanguage::english, corvella::NormalizationLanguage::french,
                                corvella::NormalizationLanguage::spanish, corvella::NormalizationLanguage::german,
                                corvella::NormalizationLanguage::portuguese};
    return o;
}

void run(benchmark::State& state, int words) {
    const QString text = transcript(words);
    const corvella::Cld2LanguageRecognizer recognizer;
    const auto spelling = corvella::sharedSpellChecker();
    const corvella::PostProcessContext context{
        corvella::AutoCleanupLevel::medium, {u"en"_s, u"fr"_s, u"de"_s, u"es"_s, u"pt"_s}, spelling.get(), &recognizer};
    const QList<tessaline::WordReplacement> entries{
        tessaline::WordReplacement(QUuid::createUuid(), {u"cor vella"_s, u"corvella"_s}, u"Corvella"_s)};
    // Warm up: tables, patterns and dictionaries are built once per process, not per dictation.
    // The first call of the process shows what the first dictation after launch pays for that.
    static bool first = true;
    const auto start = std::chrono::steady_clock::now();
    corvella::TextPostProcessor::postProcess(text, context, everything(), entries);
    if (first)
        std::printf("first call of the process (%d words): %.0f ms\n", words,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    first = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(corvella::TextPostProcessor::postProcess(text, context, everything(), entries));
    state.counters["words"] = words;
}

void BM_PostProcess20MinuteTranscript(benchmark::State& state) {
    run(state, 3000);
}
void BM_PostProcess30WordDictation(benchmark::State& state) {
    run(state, 30);
}

// One pass over the corpus as the corpus test runs it: every sentence of a language alone and with
// each other language on.
void BM_PostProcessCorpus(benchmark::State& state) {
    const QList<dictationcorpus::Sentence> corpus = dictationcorpus::load(QStringLiteral(CORVELLA_DICTATION_CORPUS));
    QList<std::pair<dictationcorpus::Setup, QList<QString>>> runs;
    qsizetype sentences = 0;
    for (const QString& language : dictationcorpus::languages()) {
        QList<QString> inputs;
        for (const auto& s : corpus)
            if (s.language == language) inputs.append(s.input);
        for (const QString& other : dictationcorpus::languages()) {
            const QStringList on = other == language ? QStringList{language} : QStringList{language, other};
            runs.append({dictationcorpus::everyStageOn(on), inputs});
            sentences += inputs.size();
        }
    }
    for (const auto& [setup, inputs] : runs)  // warm up tables, dictionaries and the tagger
        dictationcorpus::run(setup, inputs.value(0));
    for (auto _ : state)
        for (const auto& [setup, inputs] : runs)
            for (const QString& input : inputs) benchmark::DoNotOptimize(dictationcorpus::run(setup, input));
    state.counters["sentences"] = double(sentences);
    state.counters["s_per_sentence"] = benchmark::Counter(
        double(sentences), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_PostProcess20MinuteTranscript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostProcess30WordDictation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostProcessCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
