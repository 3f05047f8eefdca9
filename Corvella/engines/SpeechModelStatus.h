#pragma once

#include "Corvella/engines/LocaleLanguage.h"
#include "Corvella/engines/ModelState.h"

#include "TessalineTranscription/ModelDownloads/DownloadAmount.h"

#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <functional>
#include <optional>

namespace corvella {

// Where the speech models of the languages picked in onboarding stand, as one phase; polled until ready
// or not needed. A failure is not final: the model may still arrive, by hand or by a retry.
class SpeechModelStatus : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { downloading, failed, notNeeded, preparing, ready };
        Kind kind = Kind::notNeeded;
        double progress = 0;  // downloading
        QString message;      // failed
        // downloading: the bytes of the models that are coming, when their sizes are known
        tessaline::DownloadAmount amount;
        static Phase downloading(double p, tessaline::DownloadAmount a = {}) { return {Kind::downloading, p, {}, a}; }
        static Phase failed(QString m) { return {Kind::failed, 0, std::move(m)}; }
        static Phase notNeeded() { return {}; }
        static Phase preparing() { return {Kind::preparing, 0, {}}; }
        static Phase ready() { return {Kind::ready, 0, {}}; }
        bool operator==(const Phase&) const = default;
    };

    // Where the phases are read from; none: the shared transcription service and Japanese installation.
    struct Sources {
        std::function<ModelState()> parakeetState;
        std::function<bool()> japaneseInstalled;
        std::function<std::optional<double>()> japaneseProgress;
        // While failed: takes up a shared model that is complete on disk (put there by hand, say).
        std::function<void()> recheckInstalled;
        // The bytes of the models on their way.
        std::function<tessaline::DownloadAmount()> parakeetAmount;
        std::function<std::optional<tessaline::DownloadAmount>()> japaneseAmount;
    };

    static constexpr tessaline::Duration pollInterval = std::chrono::milliseconds(400);
    // How many polls apart a failed state looks at the disk again.
    static constexpr int recheckEvery = 5;

    explicit SpeechModelStatus(Sources sources = {}, tessaline::Clock& clock = tessaline::Clock::system(),
                               QObject* parent = nullptr);
    ~SpeechModelStatus() override;

    const Phase& phase() const { return phase_; }
    int64_t downloadCount() const { return downloadCount_; }
    bool isPolling() const { return polling_; }

    // Watches the given languages, replacing any earlier watch.
    void track(const LocaleLanguages& languages);
    // Ends the watch without touching the published phase.
    void stopPolling();

    Phase phaseOf(const QString& minimalIdentifier) const;
    static Phase combine(const std::vector<Phase>& phases);
    // The bytes coming for the languages' phases, each model counted once.
    static tessaline::DownloadAmount amountOf(const QStringList& identifiers, const std::vector<Phase>& phases);
    static Phase phaseOf(const ModelState& state);

Q_SIGNALS:
    void phaseChanged();
    void downloadCountChanged();

private:
    QCoro::Task<> poll(QStringList identifiers, tessaline::CancellationToken token, int generation);
    void setPhase(const Phase& phase);
    void setDownloadCount(int64_t count);

    Sources sources_;
    tessaline::Clock& clock_;
    Phase phase_;
    int64_t downloadCount_ = 0;
    tessaline::CancellationToken pollToken_;
    bool polling_ = false;
    int generation_ = 0;
};

}  // namespace corvella
