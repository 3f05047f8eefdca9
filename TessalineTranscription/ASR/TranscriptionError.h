#pragma once

#include "TessalineUtils/Error.h"

namespace tessaline {

enum class TranscriptionErrorCode { modelNotReady, emptyAudio, unsupportedArchitecture };

// The engine's own errors with their user-facing messages.
class TranscriptionError : public ErrorOf<TranscriptionError, TranscriptionErrorCode> {
public:
    static TranscriptionError modelNotReady() {
        return {Code::modelNotReady, QStringLiteral("Transcription model not loaded. Download it in Settings.")};
    }
    static TranscriptionError emptyAudio() { return {Code::emptyAudio, QStringLiteral("No audio recorded.")}; }
    static TranscriptionError unsupportedArchitecture() {
        return {
            Code::unsupportedArchitecture,
            QStringLiteral("Voice transcription requires a 64-bit x86 processor with AVX2 or a 64-bit ARM processor.")};
    }
    bool operator==(const TranscriptionError& other) const { return kind() == other.kind(); }

private:
    TranscriptionError(Code code, QString message)
        : ErrorOf(QStringLiteral("TranscriptionError"), code, std::move(message)) {}
};

}  // namespace tessaline
