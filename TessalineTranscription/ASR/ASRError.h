#pragma once

#include "TessalineUtils/Error.h"

namespace tessaline {

enum class ASRErrorCode { processingFailed, unsupportedPlatform, notInitialized, invalidAudioData };

// The recogniser's own error; the message is the user-facing description.
class ASRError : public ErrorOf<ASRError, ASRErrorCode> {
public:
    static ASRError processingFailed(const QString& message) {
        return ASRError(Code::processingFailed, QStringLiteral("ASR processing failed: ") + message, message);
    }
    static ASRError unsupportedPlatform(const QString& message) {
        return ASRError(Code::unsupportedPlatform, message, message);
    }
    static ASRError notInitialized() {
        return ASRError(Code::notInitialized, QStringLiteral("AsrManager not initialized. Call initialize() first."));
    }
    static ASRError invalidAudioData() {
        return ASRError(Code::invalidAudioData,
                        QStringLiteral("Invalid audio data provided. Must be at least 1 second of 16kHz audio."));
    }
    // The payload of processingFailed and unsupportedPlatform.
    const QString& detail() const noexcept { return detail_; }

private:
    ASRError(Code code, QString message, QString detail = {})
        : ErrorOf(QStringLiteral("ASRError"), code, std::move(message)), detail_(std::move(detail)) {}
    QString detail_;
};

// A stored record that does not decode.
class DecodingError : public Error {
public:
    explicit DecodingError(QString message) : Error(QStringLiteral("DecodingError"), 0, std::move(message)) {}
};

}  // namespace tessaline
