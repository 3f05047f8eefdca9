#pragma once

#include "Corvella/engines/TranscriptionEngine.h"

#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <functional>
#include <memory>

namespace corvella {

// The rough running text of a dictation: every 1.2 s the latest (at most) 12 s of audio go to a
// previewing engine and the fragment is stitched onto the text so far. Main thread.
class LivePreview : public QObject {
    Q_OBJECT
public:
    using SamplesProvider = std::function<std::vector<float>()>;
    using TextSink = std::function<void(const QString&)>;

    static constexpr tessaline::Duration pollPeriod = std::chrono::milliseconds(1200);
    static constexpr int64_t minimumSamples = 8000;
    static constexpr int64_t windowSamples = 192000;
    static constexpr int64_t ceilingSamples = 480000;

    explicit LivePreview(tessaline::Clock& clock = tessaline::Clock::system(), QObject* parent = nullptr);
    ~LivePreview() override;

    // Does nothing while a task exists (also one that ended at the ceiling, until `stop`).
    void start(std::shared_ptr<PreviewingEngine> engine, LocaleLanguage language, SamplesProvider samples,
               TextSink sink);
    // Cancels the loop and waits for it; no text reaches the sink afterwards.
    QCoro::Task<> stop();

    bool hasTask() const { return task_ != nullptr; }
    const QString& kept() const { return kept_; }

    static QString stitchPreviewText(const QString& earlier, const QString& fragment);

Q_SIGNALS:
    void loopEnded();

private:
    struct Task {
        tessaline::CancellationToken token = tessaline::CancellationToken::make();
        bool running = true;
    };
    QCoro::Task<> loop(std::shared_ptr<Task> task, std::shared_ptr<PreviewingEngine> engine, LocaleLanguage language,
                       SamplesProvider samples, TextSink sink);

    tessaline::Clock& clock_;
    std::shared_ptr<Task> task_;
    QString kept_;
};

}  // namespace corvella
