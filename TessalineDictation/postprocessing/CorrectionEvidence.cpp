#include "TessalineDictation/postprocessing/CorrectionEvidence.h"

#include "TessalineDictation/postprocessing/CorrectionDetector.h"
#include "TessalineDictation/postprocessing/CorrectionText.h"

#include <QJsonArray>
#include <algorithm>

namespace tessaline {

namespace {

using Sighting = CorrectionEvidence::Sighting;
using Pair = CorrectionEvidence::Pair;

QString lettersAndDigits(const QString& text) {
    return CorrectionDetector::lettersAndDigits(text).join(QString());
}

QStringList loweredWords(const QString& text) {
    QStringList out = CorrectionDetector::words(text);
    for (QString& w : out) w = w.toLower();
    return out;
}

bool isAllRealWords(const QString& text, const std::function<bool(const QString&)>& isRealWord) {
    const QStringList words = loweredWords(text);
    if (words.isEmpty()) return false;
    return std::all_of(words.begin(), words.end(), isRealWord);
}

void keepLastTwo(QList<Sighting>& recent) {
    if (recent.size() > 2) recent = recent.mid(recent.size() - 2);
}

void trimToCapacity(QList<Pair>& pairs) {
    if (pairs.size() > CorrectionEvidence::capacity) pairs.remove(0, pairs.size() - CorrectionEvidence::capacity);
}

std::optional<QString> optionalString(const QJsonObject& o, QLatin1StringView key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) throw CorrectionEvidenceDecodingError(QStringLiteral("sighting word is not a string"));
    return v.toString();
}

}  // namespace

bool CorrectionEvidence::differsOnlyInForm(const QString& trigger, const QString& replacement) {
    if (trigger.contains(u' ') || trigger.contains(u'-'))
        return lettersAndDigits(trigger) == lettersAndDigits(replacement);
    const QStringList t = correctiontext::graphemes(trigger), r = correctiontext::graphemes(replacement);
    if (!t.isEmpty() && !r.isEmpty() && std::equal(t.begin() + 1, t.end(), r.begin() + 1, r.end())) return false;
    return lettersAndDigits(trigger) == lettersAndDigits(replacement);
}

std::optional<CorrectionCandidate> CorrectionEvidence::record(const CorrectionCandidate& c,
                                                              const std::function<bool(const QString&)>& isRealWord) {
    const QString t = c.original.toLower();
    if (differsOnlyInForm(t, c.corrected) || !isAllRealWords(t, isRealWord)) return c;
    auto found = std::find_if(pairs.begin(), pairs.end(),
                              [&](const Pair& p) { return p.trigger == t && p.replacement == c.corrected; });
    Pair pair;
    if (found != pairs.end()) {
        pair = *found;
        pairs.erase(found);
    } else {
        pair = Pair{t, c.corrected, 0, 0, {}};
    }
    pair.sightings += 1;
    pair.recent.append(Sighting{c.previous, c.next});
    keepLastTwo(pair.recent);
    if (pair.sightings >= 2 && pair.survivals < pair.sightings && pair.recent.size() == 2) {
        const Sighting& x = pair.recent[0];
        const Sighting& y = pair.recent[1];
        if (x.next && y.next && *x.next == *y.next)
            return CorrectionCandidate{t + u' ' + *x.next, pair.replacement + u' ' + *x.next, {}, {}};
        if (x.previous && y.previous && *x.previous == *y.previous)
            return CorrectionCandidate{*x.previous + u' ' + t, *x.previous + u' ' + pair.replacement, {}, {}};
        return CorrectionCandidate{t, pair.replacement, {}, {}};
    }
    pairs.append(std::move(pair));
    trimToCapacity(pairs);
    return std::nullopt;
}

void CorrectionEvidence::recordSurvivals(const QString& transcript, const QString& finalText) {
    const QStringList spoken = loweredWords(transcript), written = loweredWords(finalText);
    for (Pair& p : pairs) {
        const QStringList words = loweredWords(p.trigger);
        if (correctiontext::containsRun(spoken, words) && correctiontext::containsRun(written, words)) p.survivals += 1;
    }
}

void CorrectionEvidence::forget(const QString& trigger) {
    const QString t = trigger.trimmed().toLower();
    pairs.removeIf([&](const Pair& p) { return p.trigger == t; });
}

void CorrectionEvidence::merge(const CorrectionEvidence& other) {
    for (const Pair& o : other.pairs) {
        auto found = std::find_if(pairs.begin(), pairs.end(), [&](const Pair& p) {
            return p.trigger == o.trigger && p.replacement == o.replacement;
        });
        if (found != pairs.end()) {
            Pair sum = *found;
            pairs.erase(found);
            sum.sightings += o.sightings;
            sum.survivals += o.survivals;
            sum.recent += o.recent;
            keepLastTwo(sum.recent);
            pairs.append(std::move(sum));
        } else {
            pairs.append(o);
        }
        trimToCapacity(pairs);
    }
}

CorrectionEvidence::AuditResult CorrectionEvidence::audit(const QList<WordReplacement>& entries,
                                                          const std::function<bool(const QString&)>& isRealWord) {
    AuditResult result;
    for (const WordReplacement& entry : entries) {
        const QString& r = entry.replacement;
        const QStringList replacementWords = loweredWords(r);
        const bool replacementAllReal = std::all_of(replacementWords.begin(), replacementWords.end(), isRealWord);
        QStringList kept;
        for (const QString& t : entry.triggers) {
            if (!CorrectionDetector::isLearnable(t, r)) continue;
            if (differsOnlyInForm(t, r) || !isAllRealWords(t, isRealWord) || replacementWords.isEmpty() ||
                !replacementAllReal) {
                kept.append(t);
                continue;
            }
            CorrectionEvidence one;
            one.pairs.append(Pair{t.toLower(), r, 1, 0, {Sighting{}}});
            result.demoted.merge(one);
        }
        if (kept.isEmpty()) continue;
        result.kept.append(WordReplacement::raw(entry.id, kept, entry.replacement));
    }
    return result;
}

CorrectionEvidence CorrectionEvidence::fromJson(const QJsonObject& object) {
    const QJsonValue pairsValue = object.value(QLatin1StringView("pairs"));
    if (!pairsValue.isArray()) throw CorrectionEvidenceDecodingError(QStringLiteral("pairs missing"));
    CorrectionEvidence evidence;
    for (const QJsonValue& v : pairsValue.toArray()) {
        const QJsonObject p = v.toObject();
        const QJsonValue trigger = p.value(QLatin1StringView("trigger")),
                         replacement = p.value(QLatin1StringView("replacement")),
                         sightings = p.value(QLatin1StringView("sightings")),
                         survivals = p.value(QLatin1StringView("survivals")),
                         recent = p.value(QLatin1StringView("recent"));
        if (!v.isObject() || !trigger.isString() || !replacement.isString() || !sightings.isDouble() ||
            !survivals.isDouble() || !recent.isArray())
            throw CorrectionEvidenceDecodingError(QStringLiteral("pair is missing a key"));
        Pair pair{trigger.toString(), replacement.toString(), sightings.toInteger(), survivals.toInteger(), {}};
        for (const QJsonValue& s : recent.toArray()) {
            if (!s.isObject()) throw CorrectionEvidenceDecodingError(QStringLiteral("sighting is not an object"));
            const QJsonObject so = s.toObject();
            pair.recent.append(Sighting{optionalString(so, QLatin1StringView("previous")),
                                        optionalString(so, QLatin1StringView("next"))});
        }
        evidence.pairs.append(std::move(pair));
    }
    return evidence;
}

QJsonObject toJson(const CorrectionEvidence& evidence) {
    QJsonArray pairs;
    for (const CorrectionEvidence::Pair& p : evidence.pairs) {
        QJsonArray recent;
        for (const CorrectionEvidence::Sighting& s : p.recent) {
            QJsonObject so;
            if (s.previous) so.insert(QLatin1StringView("previous"), *s.previous);
            if (s.next) so.insert(QLatin1StringView("next"), *s.next);
            recent.append(so);
        }
        pairs.append(QJsonObject{{QLatin1StringView("trigger"), p.trigger},
                                 {QLatin1StringView("replacement"), p.replacement},
                                 {QLatin1StringView("sightings"), p.sightings},
                                 {QLatin1StringView("survivals"), p.survivals},
                                 {QLatin1StringView("recent"), recent}});
    }
    return QJsonObject{{QLatin1StringView("pairs"), pairs}};
}

}  // namespace tessaline
