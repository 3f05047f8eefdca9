#pragma once

#include "TessalineDictation/postprocessing/CorrectionCandidate.h"
#include "TessalineDictation/postprocessing/WordReplacement.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tessaline {

// How often a user replaced real words by other real words, how often the words were dictated
// and left alone, and the words around the last two replacements. A pair is learned once seen
// twice more often than it survived.
struct CorrectionEvidence {
    struct Sighting {
        std::optional<QString> previous;
        std::optional<QString> next;
        bool operator==(const Sighting&) const = default;
    };
    struct Pair {
        QString trigger;
        QString replacement;
        qint64 sightings = 0;
        qint64 survivals = 0;
        QList<Sighting> recent;
        bool operator==(const Pair&) const = default;
    };

    QList<Pair> pairs;
    static constexpr qsizetype capacity = 200;

    bool operator==(const CorrectionEvidence&) const = default;

    std::optional<CorrectionCandidate> record(const CorrectionCandidate& candidate,
                                              const std::function<bool(const QString&)>& isRealWord);
    void recordSurvivals(const QString& transcript, const QString& finalText);
    void forget(const QString& trigger);
    void merge(const CorrectionEvidence& other);

    struct AuditResult;
    static AuditResult audit(const QList<WordReplacement>& entries,
                             const std::function<bool(const QString&)>& isRealWord);

    static bool differsOnlyInForm(const QString& trigger, const QString& replacement);

    // Throws CorrectionEvidenceDecodingError when a required key is missing or of the wrong kind.
    static CorrectionEvidence fromJson(const QJsonObject& object);
};

struct CorrectionEvidence::AuditResult {
    QList<WordReplacement> kept;
    CorrectionEvidence demoted;  // the real-word pairs taken back out of the dictionary
};

class CorrectionEvidenceDecodingError : public ErrorOf<CorrectionEvidenceDecodingError, int> {
public:
    explicit CorrectionEvidenceDecodingError(const QString& message)
        : ErrorOf(QStringLiteral("CorrectionEvidence"), 0, message) {}
};

QJsonObject toJson(const CorrectionEvidence& evidence);

}  // namespace tessaline
