// The search panel's scan at each keystroke over 5,000 notes with long transcripts: it runs on the
// UI thread, so it must stay under one frame (16 ms). Also the fold cache's cost at opening.
#include "Corvella/searchpanel/NoteSearchResults.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace corvella;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QList<Note> makeNotes(int count) {
    static const char* words[] = {"meeting", "budget", "café",  "launch", "garden", "river",  "plan",
                                  "Anna",    "road",   "crème", "notes",  "quiet",  "review", "tea"};
    std::mt19937 random(11);
    const auto sentence = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i) s += QString::fromUtf8(words[random() % 14]) + u' ';
        return s.trimmed() + u'.';
    };
    QList<Note> notes;
    const QDateTime base(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        Note note;
        note.title = sentence(3);
        note.body = sentence(40);
        note.createdAt = note.updatedAt = base.addSecs(i * 600);
        for (int s = 0; s < 60; ++s) {
            NoteSegment segment;
            segment.text = sentence(30);
            note.transcript.append(segment);
        }
        notes.append(note);
    }
    return notes;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QList<Note> notes = makeNotes(5000);
    qint64 bytes = 0;
    for (const Note& n : notes) bytes += n.transcriptText().size() * 2;
    std::printf("bench_searchpanel: 5,000 notes, %.1f MB of transcript text (UTF-16)\n", double(bytes) / 1e6);

    NoteMatchCache cache;
    auto start = Clock::now();
    cache.update(notes);
    std::printf("fold cache at first opening: %.1f ms\n", msSince(start));
    start = Clock::now();
    cache.update(notes);
    std::printf("fold cache at a later opening, nothing changed: %.2f ms\n", msSince(start));

    // Typing "meeting anna", a rare "zebra", and back to one letter.
    const QStringList typed = {"m",       "me",       "mee",       "meet",       "meeti",       "meetin",
                               "meeting", "meeting ", "meeting a", "meeting an", "meeting ann", "meeting anna",
                               "z",       "ze",       "zeb",       "zebr",       "zebra",       "r"};
    std::vector<double> samples;
    std::vector<std::pair<double, QString>> slowest;
    for (int round = 0; round < 3; ++round)
        for (const QString& q : typed) {
            start = Clock::now();
            const QList<Note> results = searchResults(q, notes, cache);
            samples.push_back(msSince(start));
            slowest.emplace_back(samples.back(), q);
            if (results.size() > 40) return 1;
        }
    std::sort(samples.begin(), samples.end());
    std::printf("scan per keystroke (cached folds): p50 %.2f ms, p99 %.2f ms, max %.2f ms (aim: under 16 ms)\n",
                samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)],
                samples.back());
    std::sort(slowest.begin(), slowest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("slowest keystrokes:");
    for (size_t i = 0; i < 4; ++i) std::printf(" \"%s\" %.2f ms;", qPrintable(slowest[i].second), slowest[i].first);
    std::printf("\n");

    // The worst a keystroke can meet: a pasted query that no note holds and that does not narrow the
    // one before, so every text of every note is read to its end.
    const QStringList pasted = {"anna zebra", "quiet xylophone", "zebra", "budget.plan", "e.e", "qz"};
    std::vector<double> full;
    for (int round = 0; round < 3; ++round)
        for (const QString& q : pasted) {
            start = Clock::now();
            if (!searchResults(q, notes, cache).isEmpty()) return 1;
            full.push_back(msSince(start));
        }
    std::sort(full.begin(), full.end());
    std::printf("a pasted query found nowhere, every note read in full: p50 %.2f ms, max %.2f ms (aim: under 16 ms)\n",
                full[full.size() / 2], full.back());
    start = Clock::now();
    searchResults(QStringLiteral("zebra"), notes);
    std::printf("one keystroke folding every note anew (no cache), worst case: %.1f ms\n", msSince(start));
    return 0;
}
