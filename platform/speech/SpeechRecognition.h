#pragma once

#include "TessalineUtils/SharedSamples.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform::speech {

enum class AuthorizationStatus { notDetermined, denied, restricted, authorized };

struct RecognizedSegment {
    QString substring;
    double timestamp = 0;  // seconds from the first sample
    double duration = 0;
};

struct RecognitionResult {
    QString formattedString;  // the best transcription
    std::vector<RecognizedSegment> segments;
    bool isFinal = false;
};

// The whole recording, handed over in one piece.
struct RecognitionRequest {
    tessaline::SharedSamples samples;  // 32-bit float, one channel
    double sampleRate = 16000;
    bool requiresOnDeviceRecognition = true;
    bool shouldReportPartialResults = false;
    bool addsPunctuation = true;
};

// Called with a result or an error, any number of times, on any thread.
using RecognitionHandler = std::function<void(const std::optional<RecognitionResult>&, std::exception_ptr error)>;

// A recogniser for one locale.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    virtual void recognitionTask(RecognitionRequest request, RecognitionHandler handler) = 0;
};

// The system's speech recognition service.
class SpeechRecognition {
public:
    virtual ~SpeechRecognition() = default;
    virtual QCoro::Task<AuthorizationStatus> requestAuthorization() = 0;
    // None when the system has no recogniser for the locale (a BCP 47 identifier).
    virtual std::unique_ptr<SpeechRecognizer> recognizer(const QString& localeIdentifier) = 0;

    static std::shared_ptr<SpeechRecognition> standard();
};

// Linux has no on-device speech recogniser: every locale has a recogniser object that is available
// but has no on-device model, and recognising fails at once.
class LinuxSpeechRecognition final : public SpeechRecognition {
public:
    QCoro::Task<AuthorizationStatus> requestAuthorization() override;
    std::unique_ptr<SpeechRecognizer> recognizer(const QString& localeIdentifier) override;
};

}  // namespace platform::speech
