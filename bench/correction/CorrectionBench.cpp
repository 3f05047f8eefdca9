// Correction detection on a field of 20,000 characters (about 3,300 words), as each reading of a
// long field costs once the user's edits settle: one word changed in the middle (the usual case),
// and the first and last words changed (nothing shared at the ends, the whole table).
#include <benchmark/benchmark.h>

#include <QStringList>

#include "TessalineDictation/postprocessing/CorrectionDetector.h"

using namespace Qt::StringLiterals;
namespace Detector = tessaline::CorrectionDetector;

namespace {

QString field() {
    static const QStringList words{u"the"_s,      u"meeting"_s, u"moved"_s,      u"to"_s,
                                   u"thursday"_s, u"because"_s, u"kubernetis"_s, u"needs"_s,
                                   u"another"_s,  u"review"_s,  u"of"_s,         u"deployment"_s};
    QStringList out;
    int length = 0;
    for (int i = 0; length < 20'000; ++i) {
        const QString& w = words[(i * 7 + i / 13) % words.size()];
        out << w;
        length += int(w.size()) + 1;
    }
    return out.join(u' ').left(20'000);
}

void BM_DetectOneWordInTheMiddle(benchmark::State& state) {
    const QString baseline = field();
    QString current = baseline;
    const qsizetype at = current.indexOf(u"kubernetis"_s, current.size() / 2);
    current.replace(at, 10, u"kubernetes"_s);
    for (auto _ : state) benchmark::DoNotOptimize(Detector::detect(baseline, baseline, current, {}));
}
BENCHMARK(BM_DetectOneWordInTheMiddle)->Unit(benchmark::kMillisecond);

void BM_DetectFirstAndLastWords(benchmark::State& state) {
    const QString baseline = field();
    QStringList words = baseline.split(u' ');
    words.first() = u"teh"_s;
    words.last() = u"revue"_s;
    const QString current = words.join(u' ');
    for (auto _ : state) benchmark::DoNotOptimize(Detector::detect(baseline, baseline, current, {}));
}
BENCHMARK(BM_DetectFirstAndLastWords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
