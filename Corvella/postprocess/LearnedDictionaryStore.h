#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <functional>
#include <optional>

#include "TessalineDictation/postprocessing/CorrectionCandidate.h"
#include "TessalineDictation/postprocessing/WordReplacement.h"

namespace tessaline {
class Preferences;
}

namespace corvella {

using tessaline::CorrectionCandidate;
using tessaline::WordReplacement;
using RealWordTest = std::function<bool(const QString&)>;

// The evidence rules of correction learning, seen from the store: the store keeps the evidence
// as its stored JSON object ({"pairs": [...]}) and leaves every decision about it to these rules.
class CorrectionEvidenceRules {
public:
    struct AuditResult {
        QList<WordReplacement> kept;
        QJsonObject demoted;
    };
    virtual ~CorrectionEvidenceRules() = default;
    // Records a sighting; returns the candidate when its pair is promoted.
    virtual std::optional<CorrectionCandidate> record(QJsonObject& evidence, const CorrectionCandidate& candidate,
                                                      const RealWordTest& isRealWord) const = 0;
    virtual AuditResult audit(const QList<WordReplacement>& entries, const RealWordTest& isRealWord) const = 0;
    virtual void merge(QJsonObject& evidence, const QJsonObject& other) const = 0;
    virtual void forget(QJsonObject& evidence, const QString& trigger) const = 0;
};

// The learned word replacements and their evidence, kept in the preferences. Holds nothing in
// memory; every operation reads, works and writes whole values back. Not locked: one caller at a
// time, on the main thread.
class LearnedDictionaryStore {
public:
    // `rules` may be null for readers and editors of the list; recording, the audit and forgetting
    // evidence then do nothing.
    explicit LearnedDictionaryStore(tessaline::Preferences& defaults, const CorrectionEvidenceRules* rules = nullptr);

    // The learning rules of the application (the evidence kept as CorrectionEvidence).
    static const CorrectionEvidenceRules& evidenceRules();
    // Longest original or corrected text `record` takes, in UTF-16 units.
    static constexpr qsizetype maximumCorrectionLength = 100;

    QList<WordReplacement> entries() const;
    void save(const QList<WordReplacement>& entries) const;
    QList<WordReplacement> removingTrigger(const QString& trigger) const;
    // Refuses, unrecorded, a candidate that does not pass the learnability test or is longer than
    // the cap, whoever sends it.
    std::optional<CorrectionCandidate> record(const CorrectionCandidate& candidate,
                                              const RealWordTest& isRealWord) const;
    void auditOnce(const RealWordTest& isRealWord) const;
    QJsonObject loadEvidence() const;
    void saveEvidence(const QJsonObject& evidence) const;
    void forgetEvidence(const QStringList& triggers) const;
    void remove(const WordReplacement& entry) const;
    void update(const WordReplacement& entry) const;

    QSet<QString> revokedPairs() const;
    void saveRevoked(const QSet<QString>& pairs) const;
    static QSet<QString> pairKeys(const QList<WordReplacement>& entries);

private:
    tessaline::Preferences& defaults_;
    const CorrectionEvidenceRules* rules_;
};

}  // namespace corvella
