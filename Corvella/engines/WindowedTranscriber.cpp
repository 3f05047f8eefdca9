#include "Corvella/engines/WindowedTranscriber.h"

#include "TessalineTranscription/ASR/PauseCut.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvella {

// Plain members only: g++ 12 may destroy a co_await operand with a destructor twice.
struct WindowedTranscriber::Turn {
    WindowedTranscriber* self;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { self->waiters_.push_back(handle); }
    void await_resume() const noexcept {}
};

WindowedTranscriber::WindowedTranscriber(std::shared_ptr<EngineRouter> router, LocaleLanguage language,
                                         AsrGate::Priority priority, OnSettle onSettle, AsrGate& gate)
    : router_(std::move(router)),
      language_(std::move(language)),
      priority_(priority),
      onSettle_(std::move(onSettle)),
      gate_(gate) {}

void WindowedTranscriber::resume(std::vector<TranscriptSegment> segments, double pendingStart) {
    segments_.clear();
    settledText_.clear();
    settle(segments);
    pendingStart_ = pendingStart;
}

QCoro::Task<> WindowedTranscriber::enterConsume() {
    if (!isConsuming_) {
        isConsuming_ = true;
        co_return;
    }
    co_await Turn{this};
}

void WindowedTranscriber::exitConsume() {
    if (waiters_.empty()) {
        isConsuming_ = false;
        return;
    }
    // The next consumer takes over at once; it resumes from the event loop.
    const auto next = waiters_.front();
    waiters_.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<> WindowedTranscriber::append(std::vector<float> samples, int64_t skipped) {
    if (skipped > 0) {
        auto flushing = flush(skipped);
        co_await std::move(flushing);
    }
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    while (static_cast<int64_t>(pending_.size()) >= windowSamples) {
        auto transcribing = transcribePending(false);
        co_await std::move(transcribing);
    }
}

QCoro::Task<> WindowedTranscriber::transcribePending(bool final) {
    auto entering = enterConsume();
    co_await std::move(entering);
    const auto n = static_cast<int64_t>(pending_.size());
    if (n == 0) {
        exitConsume();
        co_return;
    }
    int64_t cut = n;
    if (!final) {
        const int64_t limit = std::min(n, windowSamples);
        const auto quietest = tessaline::PauseCut::quietestFrame(pending_, searchFromSample, limit, cutFrameSamples);
        cut = quietest ? *quietest + cutFrameSamples / 2 : limit;
    }
    const double start = pendingStart_;
    std::vector<float> window(pending_.begin(), pending_.begin() + cut);

    std::optional<Transcript> transcript;
    std::exception_ptr failure;
    auto acquiring = gate_.acquire(priority_);
    co_await std::move(acquiring);
    try {
        auto transcribing = router_->transcribe(std::move(window), language_);
        transcript = co_await std::move(transcribing);
    } catch (...) {
        failure = std::current_exception();
    }
    gate_.release();

    if (transcript) {
        attempts_ = 0;
        auto shifted = transcript->segments;
        if (start != 0)
            for (auto& segment : shifted) {
                segment.start += start;
                segment.end += start;
            }
        settle(shifted);
        dropPending(cut);
        exitConsume();
        co_return;
    }
    ++attempts_;
    if (attempts_ >= maximumAttempts) {
        attempts_ = 0;
        const double seconds = static_cast<double>(cut) / kEngineSampleRate;
        lostSpans_.push_back({start, start + seconds, localizedDescription(failure)});
        dropPending(cut);
    }
    exitConsume();
    std::rethrow_exception(failure);
}

QCoro::Task<std::vector<WindowedTranscriber::LostSpan>> WindowedTranscriber::flush(int64_t skipped) {
    std::vector<LostSpan> lost;
    if (static_cast<int64_t>(pending_.size()) >= minimumFinalSamples) {
        const double start = pendingStart_;
        try {
            auto transcribing = transcribePending(true);
            co_await std::move(transcribing);
        } catch (...) {
            // The final window gets no retry: a window the third failure gave up, and what is still
            // pending, are lost.
            if (pendingStart_ > start && !lostSpans_.empty()) lost.push_back(lostSpans_.back());
            if (!pending_.empty()) {
                const double end = pendingStart_ + static_cast<double>(pending_.size()) / kEngineSampleRate;
                lost.push_back({pendingStart_, end, localizedDescription(std::current_exception())});
                lostSpans_.push_back(lost.back());
                attempts_ = 0;
            }
        }
    }
    auto entering = enterConsume();
    co_await std::move(entering);
    const auto dropped = static_cast<int64_t>(pending_.size());
    pendingStart_ += static_cast<double>(skipped + dropped) / kEngineSampleRate;
    pending_.clear();
    if (onSettle_) onSettle_(segments_, pendingStart_);
    exitConsume();
    co_return lost;
}

double WindowedTranscriber::dropPending(int64_t count) {
    const int64_t removed = std::min<int64_t>(std::max<int64_t>(count, 0), static_cast<int64_t>(pending_.size()));
    pending_.erase(pending_.begin(), pending_.begin() + removed);
    const double seconds = static_cast<double>(removed) / kEngineSampleRate;
    pendingStart_ += seconds;
    if (onSettle_) onSettle_(segments_, pendingStart_);
    return seconds;
}

void WindowedTranscriber::settle(const std::vector<TranscriptSegment>& segments) {
    for (const auto& segment : segments) {
        segments_.push_back(segment);
        if (!settledText_.isEmpty()) settledText_ += u' ';
        settledText_ += segment.text;
    }
}

}  // namespace corvella
