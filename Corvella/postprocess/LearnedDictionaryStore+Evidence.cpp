#include "Corvella/postprocess/LearnedDictionaryStore.h"

#include "TessalineDictation/postprocessing/CorrectionEvidence.h"

#include <QLoggingCategory>

namespace corvella {

namespace {

using tessaline::CorrectionEvidence;

// Stored evidence that does not decode counts as none; the next save replaces it.
CorrectionEvidence decoded(const QJsonObject& object) {
    if (object.isEmpty()) return {};
    try {
        return CorrectionEvidence::fromJson(object);
    } catch (const tessaline::CorrectionEvidenceDecodingError&) {
        return {};
    }
}

class LearningRules final : public CorrectionEvidenceRules {
public:
    std::optional<CorrectionCandidate> record(QJsonObject& evidence, const CorrectionCandidate& candidate,
                                              const RealWordTest& isRealWord) const override {
        CorrectionEvidence e = decoded(evidence);
        auto promoted = e.record(candidate, isRealWord);
        evidence = toJson(e);
        return promoted;
    }
    AuditResult audit(const QList<WordReplacement>& entries, const RealWordTest& isRealWord) const override {
        auto result = CorrectionEvidence::audit(entries, isRealWord);
        return {result.kept, toJson(result.demoted)};
    }
    void merge(QJsonObject& evidence, const QJsonObject& other) const override {
        CorrectionEvidence e = decoded(evidence);
        e.merge(decoded(other));
        evidence = toJson(e);
    }
    void forget(QJsonObject& evidence, const QString& trigger) const override {
        CorrectionEvidence e = decoded(evidence);
        e.forget(trigger);
        evidence = toJson(e);
    }
};

}  // namespace

const CorrectionEvidenceRules& LearnedDictionaryStore::evidenceRules() {
    static const LearningRules rules;
    return rules;
}

}  // namespace corvella
