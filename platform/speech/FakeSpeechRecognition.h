#pragma once

#include "platform/speech/SpeechRecognition.h"

#include <QHash>
#include <QStringList>

namespace platform::speech {

// A scripted recogniser: the answers it gives a recognition task, in order, on the calling thread.
struct FakeRecognizerScript {
    bool isAvailable = true;
    bool supportsOnDeviceRecognition = true;
    struct Answer {
        std::optional<RecognitionResult> result;
        std::exception_ptr error;
    };
    std::vector<Answer> answers;
};

class FakeSpeechRecognition final : public SpeechRecognition {
public:
    AuthorizationStatus authorization = AuthorizationStatus::authorized;
    // Locales without a script have no recogniser.
    QHash<QString, FakeRecognizerScript> scripts;
    QStringList recognized;  // locale of each recognition task, in order
    std::vector<RecognitionRequest> requests;
    int authorizationRequests = 0;

    QCoro::Task<AuthorizationStatus> requestAuthorization() override {
        ++authorizationRequests;
        co_return authorization;
    }
    std::unique_ptr<SpeechRecognizer> recognizer(const QString& localeIdentifier) override {
        if (!scripts.contains(localeIdentifier)) return nullptr;
        return std::make_unique<Recognizer>(this, localeIdentifier);
    }

private:
    class Recognizer final : public SpeechRecognizer {
    public:
        Recognizer(FakeSpeechRecognition* owner, QString locale) : owner_(owner), locale_(std::move(locale)) {}
        bool isAvailable() const override { return owner_->scripts[locale_].isAvailable; }
        bool supportsOnDeviceRecognition() const override {
            return owner_->scripts[locale_].supportsOnDeviceRecognition;
        }
        void recognitionTask(RecognitionRequest request, RecognitionHandler handler) override {
            owner_->recognized.append(locale_);
            owner_->requests.push_back(std::move(request));
            for (const auto& answer : owner_->scripts[locale_].answers) handler(answer.result, answer.error);
        }

    private:
        FakeSpeechRecognition* owner_;
        QString locale_;
    };
};

}  // namespace platform::speech
