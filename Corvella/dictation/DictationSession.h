#pragma once

#include "Corvella/engines/Transcript.h"
#include "Corvella/server/FallbackReason.h"
#include "Corvella/shell/AppState.h"
#include "TessalineUtils/SharedSamples.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace tessaline {
class DictationStretches;
}

namespace corvella {

// What one finished recording is to become.
struct TranscriptionRequest {
    LocaleLanguage language;
    std::optional<QString> target;
    std::optional<QUuid> presetID;
    std::optional<QString> bundleIdentifier;
    bool enhancementRequested = false;
    bool operator==(const TranscriptionRequest&) const = default;
};

// Recognition (reusing stretches decoded early), post-processing, translation and rewriting of one
// recording. Main thread.
class DictationSession {
public:
    using Transcribe = std::function<QCoro::Task<Transcript>(tessaline::SharedSamples, LocaleLanguage)>;
    using PostProcess = std::function<QString(const QString&)>;
    using Translate = std::function<QCoro::Task<std::optional<QString>>(QString, QString)>;
    using Enhance =
        std::function<QCoro::Task<EnhancementOutcome>(QString, std::optional<QString>, std::optional<QUuid>)>;

    struct Outcome {
        QString text;
        std::optional<QString> textBeforeEnhancement;
        std::optional<QString> unmetTranslationTarget;
        std::optional<FallbackReason> enhancementFallback;
        bool operator==(const Outcome&) const = default;
    };

    DictationSession(Transcribe transcribe, PostProcess postProcess, Translate translate, Enhance enhance)
        : transcribe(std::move(transcribe)),
          postProcess(std::move(postProcess)),
          translate(std::move(translate)),
          enhance(std::move(enhance)) {}

    int lastEarlyStretches = 0;
    const Transcribe transcribe;
    const PostProcess postProcess;
    const Translate translate;
    const Enhance enhance;

    // Throws what `transcribe` or the stretches' settling throws.
    QCoro::Task<Transcript> recognize(const tessaline::SharedSamples& samples, const LocaleLanguage& language,
                                      tessaline::DictationStretches* stretches);
};

}  // namespace corvella
