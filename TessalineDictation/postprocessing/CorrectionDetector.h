#pragma once

#include "TessalineDictation/postprocessing/CorrectionCandidate.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace tessaline {

// Finds the words a user replaced in a dictated text, and tells whether a replacement looks like
// a correction of the same spoken words.
namespace CorrectionDetector {

// The candidates in text order: runs of replaced baseline words that were dictated and are not
// known triggers yet.
QList<CorrectionCandidate> detect(const QString& transcript, const QString& baseline, const QString& current,
                                  const QSet<QString>& existingTriggers);

bool isLearnable(const QString& original, const QString& corrected);

// Whitespace-separated pieces with punctuation trimmed from both ends; empty pieces dropped.
QStringList words(const QString& text);

// One run of the word alignment: `removed` and `added` both empty means nothing; a matched run
// has `matched` set and its words in `removed`.
struct Segment {
    bool matched = false;
    QStringList removed;  // the matched words when `matched`
    QStringList added;
    bool operator==(const Segment&) const = default;
};

// The alignment of two word lists along a longest common subsequence; on a tie the baseline's
// word is removed first.
std::vector<Segment> segmentsBetween(const QStringList& baseline, const QStringList& current);

QList<CorrectionCandidate> candidatesFrom(const std::vector<Segment>& segments);

// Optimal string alignment distance over grapheme clusters.
qsizetype editDistance(const QStringList& x, const QStringList& y);
// 1 − distance / longer length over the letters-and-digits forms; 0 when either is empty.
double similarity(const QString& a, const QString& b);
// Lower case, letters and numbers only, as grapheme clusters.
QStringList lettersAndDigits(const QString& text);

}  // namespace CorrectionDetector

}  // namespace tessaline
