#include "Corvella/postprocess/LearnedDictionaryStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "TessalineDictation/postprocessing/CorrectionDetector.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "TessalineUtils/StoredList.h"

using namespace Qt::StringLiterals;
using tessaline::SettingsKey;
using tessaline::SettingsKeys::rawValue;

namespace corvella {

namespace {
QString pairKey(const QString& trigger, const QString& replacement) {
    return trigger + u'\t' + replacement;
}
bool hasPairs(const QJsonObject& evidence) {
    return !evidence.value(u"pairs").toArray().isEmpty();
}
}  // namespace

LearnedDictionaryStore::LearnedDictionaryStore(tessaline::Preferences& defaults, const CorrectionEvidenceRules* rules)
    : defaults_(defaults), rules_(rules) {}

QList<WordReplacement> LearnedDictionaryStore::entries() const {
    const auto data = defaults_.data(rawValue(SettingsKey::voiceLearnedDictionary));
    if (!data) return {};
    const auto decoded = tessaline::decodeWordReplacements(*data);
    if (!decoded) return {};
    QList<WordReplacement> valid = tessaline::validEntries(*decoded);
    const QSet<QString> revoked = revokedPairs();
    if (!revoked.isEmpty()) {
        QList<WordReplacement> kept;
        for (WordReplacement e : valid) {
            e.triggers.removeIf([&](const QString& t) { return revoked.contains(pairKey(t, e.replacement)); });
            if (e.isValid()) kept.append(e);
        }
        valid = kept;
    }
    QList<WordReplacement> merged;
    for (const WordReplacement& e : valid) {
        auto same = std::find_if(merged.begin(), merged.end(),
                                 [&](const WordReplacement& k) { return k.replacement == e.replacement; });
        if (same == merged.end()) {
            merged.append(e);
            continue;
        }
        for (const QString& t : e.triggers)
            if (!same->triggers.contains(t)) same->triggers.append(t);
    }
    return merged;
}

void LearnedDictionaryStore::save(const QList<WordReplacement>& list) const {
    const QList<WordReplacement> kept = tessaline::validEntries(list);
    QSet<QString> revoked = revokedPairs();
    const qsizetype before = revoked.size();
    for (const QString& key : pairKeys(kept)) revoked.remove(key);
    if (revoked.size() != before) saveRevoked(revoked);
    const QString key = rawValue(SettingsKey::voiceLearnedDictionary);
    tessaline::StoredList::setAsideIfUnreadable(
        defaults_, key, [](const QByteArray& d) { return tessaline::decodeWordReplacements(d).has_value(); });
    if (kept.isEmpty())
        defaults_.remove(key);
    else
        defaults_.setValue(key, tessaline::encodeWordReplacements(kept));
}

QList<WordReplacement> LearnedDictionaryStore::removingTrigger(const QString& trigger) const {
    QList<WordReplacement> list = entries();
    for (WordReplacement& e : list) e.triggers.removeAll(trigger);
    return list;
}

std::optional<CorrectionCandidate> LearnedDictionaryStore::record(const CorrectionCandidate& candidate,
                                                                  const RealWordTest& isRealWord) const {
    if (candidate.original.size() > maximumCorrectionLength || candidate.corrected.size() > maximumCorrectionLength ||
        !tessaline::CorrectionDetector::isLearnable(candidate.original, candidate.corrected))
        return std::nullopt;
    const QString original = candidate.original.toLower();
    const QString corrected = candidate.corrected.toLower();
    for (const WordReplacement& e : entries()) {
        if (e.triggers.contains(corrected) && e.replacement.toLower() == original) {
            // The user put back what had been learned: unlearn it.
            save(removingTrigger(corrected));
            return std::nullopt;
        }
    }
    if (!rules_) return std::nullopt;
    QJsonObject evidence = loadEvidence();
    const auto promoted = rules_->record(evidence, candidate, isRealWord);
    saveEvidence(evidence);
    if (!promoted) return std::nullopt;
    const QString trigger = promoted->original.toLower();
    QList<WordReplacement> list = removingTrigger(trigger);
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const WordReplacement& e) { return e.replacement == promoted->corrected; });
    if (same != list.end())
        same->triggers.append(trigger);
    else
        list.append(WordReplacement(QUuid::createUuid(), {trigger}, promoted->corrected));
    save(list);
    return promoted;
}

void LearnedDictionaryStore::auditOnce(const RealWordTest& isRealWord) const {
    const QString audited = rawValue(SettingsKey::voiceLearnedAudited);
    if (defaults_.boolValue(audited) || !rules_) return;
    const QList<WordReplacement> read = entries();
    const CorrectionEvidenceRules::AuditResult result = rules_->audit(read, isRealWord);
    save(result.kept);
    QSet<QString> revoked = revokedPairs();
    const QSet<QString> keptKeys = pairKeys(result.kept);
    for (const QString& key : pairKeys(read))
        if (!keptKeys.contains(key)) revoked.insert(key);
    saveRevoked(revoked);
    QJsonObject evidence = loadEvidence();
    rules_->merge(evidence, result.demoted);
    saveEvidence(evidence);
    defaults_.setValue(audited, true);
}

QJsonObject LearnedDictionaryStore::loadEvidence() const {
    const auto data = defaults_.data(rawValue(SettingsKey::voiceLearnedEvidence));
    if (!data) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    if (!doc.isObject() || !doc.object().value(u"pairs").isArray()) return {};
    return doc.object();
}

void LearnedDictionaryStore::saveEvidence(const QJsonObject& evidence) const {
    const QString key = rawValue(SettingsKey::voiceLearnedEvidence);
    if (!hasPairs(evidence))
        defaults_.remove(key);
    else
        defaults_.setValue(key, QJsonDocument(evidence).toJson(QJsonDocument::Compact));
}

void LearnedDictionaryStore::forgetEvidence(const QStringList& triggers) const {
    if (!rules_) return;
    QJsonObject evidence = loadEvidence();
    for (const QString& t : triggers) rules_->forget(evidence, t);
    saveEvidence(evidence);
}

void LearnedDictionaryStore::remove(const WordReplacement& entry) const {
    QList<WordReplacement> list = entries();
    list.removeIf([&](const WordReplacement& e) { return e.id == entry.id; });
    save(list);
    forgetEvidence(entry.triggers);
}

void LearnedDictionaryStore::update(const WordReplacement& entry) const {
    QList<WordReplacement> list = entries();
    auto it = std::find_if(list.begin(), list.end(), [&](const WordReplacement& e) { return e.id == entry.id; });
    if (it == list.end()) return;
    *it = entry;
    save(list);
}

QSet<QString> LearnedDictionaryStore::revokedPairs() const {
    const auto data = defaults_.data(rawValue(SettingsKey::voiceLearnedRevoked));
    if (!data) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    if (!doc.isArray()) return {};
    QSet<QString> out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString()) return {};
        out.insert(v.toString());
    }
    return out;
}

void LearnedDictionaryStore::saveRevoked(const QSet<QString>& pairs) const {
    const QString key = rawValue(SettingsKey::voiceLearnedRevoked);
    if (pairs.isEmpty()) {
        defaults_.remove(key);
        return;
    }
    QStringList sorted(pairs.begin(), pairs.end());
    std::sort(sorted.begin(), sorted.end());
    defaults_.setValue(key, QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact));
}

QSet<QString> LearnedDictionaryStore::pairKeys(const QList<WordReplacement>& list) {
    QSet<QString> keys;
    for (const WordReplacement& e : list)
        for (const QString& t : e.triggers) keys.insert(pairKey(t, e.replacement));
    return keys;
}

}  // namespace corvella
