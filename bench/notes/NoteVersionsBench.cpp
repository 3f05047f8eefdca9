// The three-way merge of two versions of a note: how much of two people's edits within one paragraph it
// keeps (random edits a word or more apart, counted as merged when both are in the result), and its time on
// a 50-million-character body with two edits far apart and two in one paragraph.
#include "Corvella/notes/NoteVersions.h"

#include <benchmark/benchmark.h>
#include <QStringList>
#include <random>

using namespace corvella;

namespace {

const QStringList vocabulary = {u"the"_qs,   u"plan"_qs,  u"for"_qs,   u"monday"_qs, u"we"_qs,     u"meet"_qs,
                                u"at"_qs,    u"nine"_qs,  u"bring"_qs, u"notes"_qs,  u"and"_qs,    u"coffee"_qs,
                                u"then"_qs,  u"review"_qs, u"draft"_qs, u"budget"_qs, u"team"_qs};

// One edit of a paragraph of words: a word added, removed or replaced at `at`.
QStringList edited(QStringList words, qsizetype at, int how, const QString& word) {
    if (how == 0)
        words.insert(at, word);
    else if (how == 1)
        words.removeAt(at);
    else
        words[at] = word;
    return words;
}

void BM_TwoEditsInOneParagraph(benchmark::State& state) {
    std::mt19937 random(7);
    int tried = 0, kept = 0;
    for (auto _ : state) {
        QStringList words;
        const int length = 30 + int(random() % 40);
        for (int i = 0; i < length; ++i) words << vocabulary[random() % vocabulary.size()];
        const qsizetype mineAt = random() % words.size(), theirsAt = random() % words.size();
        if (std::abs(mineAt - theirsAt) < 2) continue;
        const int mineHow = int(random() % 3), theirsHow = int(random() % 3);
        const QStringList mine = edited(words, mineAt, mineHow, u"MINE"_qs);
        const QStringList theirs = edited(words, theirsAt, theirsHow, u"THEIRS"_qs);
        // Both edits: the later one first, so that the earlier one's place stands.
        const QStringList both =
            mineAt > theirsAt ? edited(edited(words, mineAt, mineHow, u"MINE"_qs), theirsAt, theirsHow, u"THEIRS"_qs)
                              : edited(edited(words, theirsAt, theirsHow, u"THEIRS"_qs), mineAt, mineHow, u"MINE"_qs);
        const MergedText merged = merge3(words.join(u' '), mine.join(u' '), theirs.join(u' '));
        ++tried;
        if (merged.clean && merged.text == both.join(u' ')) ++kept;
    }
    state.counters["kept_both_percent"] = tried ? 100.0 * kept / tried : 0;
}
BENCHMARK(BM_TwoEditsInOneParagraph)->Iterations(2000);

QString longBody(qsizetype size) {
    std::mt19937 random(3);
    QString body;
    body.reserve(size + 16);
    while (body.size() < size) {
        body += vocabulary[random() % vocabulary.size()];
        body += random() % 12 == 0 ? u"\n\n"_qs : u" "_qs;
    }
    return body;
}

void BM_MergeFiftyMillionCharacters(benchmark::State& state) {
    static const QString body = longBody(50'000'000);
    QString mine = body;
    mine.insert(1000, u"MINE "_qs);
    QString theirs = body;
    // Far apart, or a few characters on within one paragraph.
    theirs.insert(state.range(0) ? body.size() - 1000 : 1003, u" THEIRS"_qs);
    bool clean = false;
    for (auto _ : state) clean = merge3(body, mine, theirs).clean;
    state.counters["clean"] = clean;
}
BENCHMARK(BM_MergeFiftyMillionCharacters)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
