#include "platform/speech/SpeechRecognition.h"

#include "TessalineUtils/Error.h"

namespace platform::speech {
namespace {

class NoOnDeviceRecognizer final : public SpeechRecognizer {
public:
    bool isAvailable() const override { return true; }
    bool supportsOnDeviceRecognition() const override { return false; }
    void recognitionTask(RecognitionRequest, RecognitionHandler handler) override {
        handler(std::nullopt, std::make_exception_ptr(tessaline::Error(
                                  QStringLiteral("SpeechRecognition"), 1,
                                  QStringLiteral("No on-device speech recogniser is installed on this computer."))));
    }
};

}  // namespace

// Nothing is asked of the user: there is no recogniser that could hear anything.
QCoro::Task<AuthorizationStatus> LinuxSpeechRecognition::requestAuthorization() {
    co_return AuthorizationStatus::authorized;
}

std::unique_ptr<SpeechRecognizer> LinuxSpeechRecognition::recognizer(const QString&) {
    return std::make_unique<NoOnDeviceRecognizer>();
}

std::shared_ptr<SpeechRecognition> SpeechRecognition::standard() {
    static const auto recognition = std::make_shared<LinuxSpeechRecognition>();
    return recognition;
}

}  // namespace platform::speech
