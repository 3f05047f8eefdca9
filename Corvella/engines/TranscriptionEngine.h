#pragma once

#include "Corvella/engines/LocaleLanguage.h"
#include "Corvella/engines/Transcript.h"

#include "TessalineUtils/SharedSamples.h"

#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace corvella {

// A speech-to-text engine. Engines are shared objects used from the main thread; their work may run
// elsewhere. Failures are TranscriptionEngineError. Callers keep each returned task in a named local
// before awaiting it (g++ 12 destroys temporaries of a co_await operand twice).
class TranscriptionEngine {
public:
    virtual ~TranscriptionEngine() = default;

    virtual const LocaleLanguages& supportedLanguages() const = 0;
    virtual bool requiresModelDownload() const = 0;
    virtual QCoro::Task<> prepare(LocaleLanguage language) = 0;
    // Preparation ahead of need; the router ignores its failures.
    virtual QCoro::Task<> prewarm(LocaleLanguage language) = 0;
    // The samples are shared with the caller: an engine that changes them copies what it changes.
    virtual QCoro::Task<Transcript> transcribe(tessaline::SharedSamples samples, LocaleLanguage language) = 0;

    bool supports(const LocaleLanguage& language) const { return supportedLanguages().contains(language); }
};

// Gives a rough text of audio still being recorded; an empty text means "no news".
class PreviewingEngine : public virtual TranscriptionEngine {
public:
    virtual QCoro::Task<QString> preview(std::vector<float> samples, LocaleLanguage language) = 0;
};

// Decodes settled stretches of a long dictation early.
class StretchingEngine : public virtual TranscriptionEngine {
public:
    virtual QCoro::Task<QString> transcribeStretch(std::vector<float> samples, LocaleLanguage language) = 0;
};

using EnginePtr = std::shared_ptr<TranscriptionEngine>;

}  // namespace corvella
