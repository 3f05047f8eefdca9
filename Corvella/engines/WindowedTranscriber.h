#pragma once

#include "Corvella/engines/AsrGate.h"
#include "Corvella/engines/EngineRouter.h"

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace corvella {

// Transcribes a growing 16 kHz stream in windows of up to 30 s, each ending at a quiet moment near
// its end; every decoded window is settled for good on the recording's timeline. Main thread; its
// consumers (`transcribePending`, `flush`) run one at a time in arrival order.
class WindowedTranscriber {
public:
    static constexpr int64_t windowSamples = 480000;
    static constexpr int64_t searchFromSample = 384000;
    static constexpr int64_t cutFrameSamples = 1600;
    static constexpr int64_t minimumFinalSamples = 4800;
    static constexpr int maximumAttempts = 3;

    using OnSettle = std::function<void(const std::vector<TranscriptSegment>& segments, double pendingStart)>;

    // Audio that was given up: a window that failed three times in a row, or a final window that
    // failed. Times in seconds on the recording's timeline.
    struct LostSpan {
        double start = 0;
        double end = 0;
        QString error;
        bool operator==(const LostSpan&) const = default;
    };

    WindowedTranscriber(std::shared_ptr<EngineRouter> router, LocaleLanguage language,
                        AsrGate::Priority priority = AsrGate::Priority::background, OnSettle onSettle = {},
                        AsrGate& gate = AsrGate::shared());
    WindowedTranscriber(const WindowedTranscriber&) = delete;
    WindowedTranscriber& operator=(const WindowedTranscriber&) = delete;

    // Continues an earlier transcription: its segments, and where the new audio begins.
    void resume(std::vector<TranscriptSegment> segments, double pendingStart);

    QCoro::Task<> append(std::vector<float> samples, int64_t skipped = 0);
    QCoro::Task<> transcribePending(bool final);
    // Transcribes what is pending as a final window, then drops the rest and advances the timeline
    // past it and `skipped` more samples. Returns the span lost when that final window failed.
    QCoro::Task<std::vector<LostSpan>> flush(int64_t skipped = 0);
    double dropPending(int64_t count);
    void settle(const std::vector<TranscriptSegment>& segments);

    const std::vector<float>& pending() const { return pending_; }
    double pendingStart() const { return pendingStart_; }
    const std::vector<TranscriptSegment>& segments() const { return segments_; }
    const QString& settledText() const { return settledText_; }
    int64_t attempts() const { return attempts_; }
    // Every span given up so far, in timeline order: a transcript with any is incomplete.
    const std::vector<LostSpan>& lostSpans() const { return lostSpans_; }

private:
    struct Turn;
    QCoro::Task<> enterConsume();
    void exitConsume();

    std::shared_ptr<EngineRouter> router_;
    LocaleLanguage language_;
    std::vector<float> pending_;
    double pendingStart_ = 0;
    std::vector<TranscriptSegment> segments_;
    int64_t attempts_ = 0;
    AsrGate::Priority priority_;
    OnSettle onSettle_;
    QString settledText_;
    bool isConsuming_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
    AsrGate& gate_;
    std::vector<LostSpan> lostSpans_;
};

}  // namespace corvella
