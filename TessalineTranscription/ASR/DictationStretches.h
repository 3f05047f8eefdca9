#pragma once

#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace tessaline {

class AsrEngine;

// The samples recorded so far: thread-safe callbacks over the recorder's buffer.
struct StretchSource {
    std::function<int64_t()> count;
    std::function<std::vector<float>(int64_t from, int64_t to)> copy;
};

// Decodes the settled beginning of a dictation while the user is still speaking, one stretch at a
// time, cut at the latest pause. Lives on the main thread.
class DictationStretches final : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        int64_t startAfterSamples = 240000;
        int64_t triggerSamples = 128000;
        int64_t minimumStretchSamples = 64000;
        int64_t maximumStretchSamples = 235200;
        int64_t trailingSilenceSamples = 4800;
        Duration pollInterval = std::chrono::milliseconds(250);
        int64_t pauseFrameSamples = 800;
        int64_t pauseMinimumFrames = 8;
        float pauseRelativeThreshold = 0.01f;
        float silenceFloor = 0.000001f;
        static Configuration dictation() { return {}; }
    };
    struct Settled {
        QString text;
        int64_t stretches = 0;
        int64_t committedSamples = 0;
        // The settled text and `other`, each only when non-empty, joined by one space.
        QString joined(const QString& other) const;
    };
    struct Outcome {
        QString text;
        int64_t stretches = 0;
        int64_t restSamples = 0;
    };
    enum class Phase { idle, running, settled, cancelled };
    using Decode = std::function<QCoro::Task<QString>(const std::vector<float>& samples)>;

    DictationStretches(StretchSource source, Configuration configuration, Decode decode, Clock& clock = Clock::system(),
                       QObject* parent = nullptr);
    DictationStretches(AsrEngine& engine, StretchSource source, Configuration configuration,
                       Clock& clock = Clock::system(), QObject* parent = nullptr);

    Phase phase() const { return phase_; }
    int64_t stretchCount() const { return decodedCount_; }
    bool isDecoding() const { return inFlight_; }
    int64_t committedSamples() const { return committed_; }

    void start();
    void stopListening();
    QCoro::Task<Settled> settle(CancellationToken cancellation = {});
    QCoro::Task<Outcome> finish(std::vector<float> samples, Decode decodeRest);
    void cancel();

    // One poll step (normally run by the poller every poll interval).
    void poll();

Q_SIGNALS:
    void stretchFinished();

private:
    void schedulePoll();
    void stopPoller();
    void launchDecode(std::vector<float> stretch, int64_t end);
    void stretchDone(std::optional<QString> text, int64_t end);

    StretchSource source_;
    Configuration configuration_;
    Decode decode_;
    Clock& clock_;
    Phase phase_ = Phase::idle;
    bool pollerActive_ = false;
    TimerHandle pollTimer_;
    bool inFlight_ = false;
    quint64 generation_ = 0;
    QStringList pieces_;
    int64_t decodedCount_ = 0;
    int64_t committed_ = 0;
    bool scheduling_ = true;
};

}  // namespace tessaline
