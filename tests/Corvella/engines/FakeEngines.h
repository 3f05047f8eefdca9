#pragma once

#include "Corvella/engines/TranscriptionEngine.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <ostream>

namespace corvella {
inline void PrintTo(const LocaleLanguage& language, std::ostream* os) {
    *os << language.identifier().toStdString();
}
}  // namespace corvella

namespace enginetest {

using corvella::LocaleLanguage;
using corvella::LocaleLanguages;
using corvella::Transcript;

template <typename F>
std::optional<corvella::TranscriptionEngineError> engineError(F&& f) {
    try {
        f();
    } catch (const corvella::TranscriptionEngineError& e) {
        return e;
    }
    return std::nullopt;
}

inline LocaleLanguage L(const char* id) {
    return LocaleLanguage(QString::fromUtf8(id));
}

inline LocaleLanguages languages(std::initializer_list<const char*> ids) {
    LocaleLanguages out;
    for (const char* id : ids) out.append(LocaleLanguage(QString::fromLatin1(id)));
    return out;
}

// Records every call; failures and answers are scripted.
class FakeEngine : public virtual corvella::TranscriptionEngine {
public:
    explicit FakeEngine(LocaleLanguages served, QString name = {}) : served(std::move(served)), name(std::move(name)) {}

    const LocaleLanguages& supportedLanguages() const override { return served; }
    bool requiresModelDownload() const override { return false; }
    QCoro::Task<> prepare(LocaleLanguage language) override {
        calls.append(QStringLiteral("prepare ") + language.identifier());
        if (failPrepare) throw corvella::TranscriptionEngineError::modelUnavailable(QStringLiteral("not yet"));
        co_return;
    }
    QCoro::Task<> prewarm(LocaleLanguage language) override {
        calls.append(QStringLiteral("prewarm ") + language.identifier());
        if (failPrepare) throw corvella::TranscriptionEngineError::modelUnavailable(QStringLiteral("not yet"));
        co_return;
    }
    QCoro::Task<Transcript> transcribe(tessaline::SharedSamples samples, LocaleLanguage language) override {
        calls.append(QStringLiteral("transcribe ") + language.identifier());
        if (transcribeHook) {
            auto hooked = transcribeHook(std::move(samples), language);
            co_return co_await std::move(hooked);
        }
        co_return Transcript{{{name, 0, static_cast<double>(samples.size()) / 16000.0}}, language};
    }

    LocaleLanguages served;
    QString name;
    bool failPrepare = false;
    QStringList calls;
    std::function<QCoro::Task<Transcript>(tessaline::SharedSamples, LocaleLanguage)> transcribeHook;
};

class FakePreviewingEngine : public FakeEngine, public corvella::PreviewingEngine {
public:
    using FakeEngine::FakeEngine;
    QCoro::Task<QString> preview(std::vector<float> samples, LocaleLanguage) override {
        previewSizes.push_back(static_cast<int64_t>(samples.size()));
        if (previewAnswers.empty()) co_return QString();
        auto answer = previewAnswers.front();
        previewAnswers.pop_front();
        if (answer == QStringLiteral("!fail"))
            throw corvella::TranscriptionEngineError::recognitionFailed(QStringLiteral("busy"));
        co_return answer;
    }
    std::deque<QString> previewAnswers;
    std::vector<int64_t> previewSizes;
};

}  // namespace enginetest
