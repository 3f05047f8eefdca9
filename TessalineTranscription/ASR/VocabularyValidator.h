#pragma once

#include "TessalineTranscription/ASR/Vocabulary.h"

#include <QByteArray>
#include <expected>

namespace tessaline {

struct VocabularyError {
    enum class Kind { missingContiguousIds, suspiciousTokenCount, unparseable, emptyVocabulary };
    Kind kind = Kind::unparseable;
    int64_t value = 0;  // firstGap, or the entry count

    static VocabularyError missingContiguousIds(int64_t firstGap) { return {Kind::missingContiguousIds, firstGap}; }
    static VocabularyError suspiciousTokenCount(int64_t count) { return {Kind::suspiciousTokenCount, count}; }
    static VocabularyError unparseable() { return {Kind::unparseable, 0}; }
    static VocabularyError emptyVocabulary() { return {Kind::emptyVocabulary, 0}; }

    bool operator==(const VocabularyError&) const = default;
    // Plain textual form: "missingContiguousIds(firstGap: 17)", "suspiciousTokenCount(12)", "unparseable".
    QString description() const;
};

namespace VocabularyValidator {
inline constexpr int64_t defaultMinimumTokenCount = 4096;
std::expected<Vocabulary, VocabularyError> validate(const QByteArray& data,
                                                    int64_t minimumTokenCount = defaultMinimumTokenCount);
}  // namespace VocabularyValidator

}  // namespace tessaline
