#pragma once

#include "Corvella/engines/LocaleLanguage.h"

#include "TessalineUtils/Error.h"

#include <QString>
#include <vector>

namespace corvella {

// 16 kHz mono audio as the engines take it.
inline constexpr double kEngineSampleRate = 16000.0;

struct TranscriptSegment {
    QString text;
    double start = 0;  // seconds from the first sample
    double end = 0;
    bool operator==(const TranscriptSegment&) const = default;
};

struct Transcript {
    std::vector<TranscriptSegment> segments;
    // The language the engine was asked for (the router's matched language).
    LocaleLanguage locale;

    // The segments' texts joined by single spaces.
    QString text() const;
    bool operator==(const Transcript&) const = default;
};

enum class TranscriptionEngineErrorCode { unsupportedLanguage, modelUnavailable, recognitionFailed, notPrepared };

class TranscriptionEngineError : public ErrorOf<TranscriptionEngineError, TranscriptionEngineErrorCode> {
public:
    static TranscriptionEngineError unsupportedLanguage(const LocaleLanguage& language);
    static TranscriptionEngineError modelUnavailable(const QString& reason);
    static TranscriptionEngineError recognitionFailed(const QString& reason);
    static TranscriptionEngineError notPrepared();

    // The language of `unsupportedLanguage`; the reason of `modelUnavailable` and `recognitionFailed`.
    const LocaleLanguage& language() const { return language_; }
    const QString& reason() const { return reason_; }
    bool operator==(const TranscriptionEngineError& other) const {
        return kind() == other.kind() && language_ == other.language_ && reason_ == other.reason_;
    }

private:
    TranscriptionEngineError(Code code, QString message, LocaleLanguage language = {}, QString reason = {});
    LocaleLanguage language_;
    QString reason_;
};

// The text a caller shows for a failure: an Error's message, else what() of a standard exception.
QString localizedDescription(const std::exception_ptr& error);

}  // namespace corvella
