#pragma once

#include "Corvella/dictation/FocusedFieldSnapshot.h"
#include "TessalineDictation/postprocessing/CorrectionCandidate.h"
#include "TessalineUtils/Clock.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// Follows one delivered dictation: takes a baseline of the field about a second after delivery,
// reads it every poll for up to 30 s, and hands the words the user demonstrably retyped to the
// learned dictionary. Field text, transcripts and candidates are never logged.
class CorrectionObserver : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        tessaline::Preferences* store = nullptr;
        tessaline::Clock* clock = nullptr;
        std::function<std::optional<FocusedFieldSnapshot>()> readSnapshot;
        std::function<void(const tessaline::CorrectionCandidate&)> onLearned;
        std::function<QSet<QString>()> customTriggers;
        std::function<std::uint32_t()> keystrokeCount;
        std::function<bool(const QString&)> isRealWord;
        std::optional<tessaline::Duration> pollInterval = std::chrono::seconds(1);
        std::function<bool()> isTrusted;
        // Any change of its answer counts as another application becoming active.
        std::function<std::optional<QString>()> activeWindow;
    };

    explicit CorrectionObserver(Inputs inputs, QObject* parent = nullptr);
    ~CorrectionObserver() override;

    void watch(const QString& transcript);
    void finishWindow();

    bool isCapturingBaseline() const { return capturing_; }
    bool hasOpenWindow() const { return pending_.has_value(); }

    static constexpr std::chrono::seconds baselineDelay{1};
    // Keys sent are not yet keys typed: a busy target shows typed text a second or more late. A field
    // that can be read but does not show the delivered text yet is read again, a second apart, up to
    // this many readings; the last reading is the baseline whatever it shows.
    static constexpr int baselineReadingsAtMost = 5;
    static constexpr std::chrono::seconds windowLength{30};
    static constexpr std::chrono::milliseconds appSwitchCheckInterval{250};

    // Characters of `corrected` outside a longest common subsequence with `original`.
    static qsizetype minimumKeystrokes(const QString& original, const QString& corrected);

private:
    struct PendingWindow {
        QString transcript;
        FocusedFieldSnapshot baseline;
        QString latestValue;
        std::uint32_t keystrokes = 0;
    };

    std::optional<QString> learningBlockReason() const;
    void captureBaseline(const QString& transcript, int attempt);
    void startTimeout();
    void startPolling();
    void poll();
    void observeAppSwitch();
    void checkAppSwitch();
    void discardWindow();
    void stopTasks();
    QList<tessaline::CorrectionCandidate> detectCorrections(const PendingWindow& window, const QString& current) const;

    Inputs in_;
    std::optional<PendingWindow> pending_;
    int stableReadings_ = 0;
    bool capturing_ = false;
    std::optional<QString> activeWindowAtOpen_;
    tessaline::TimerHandle baselineTask_, timeoutTask_, pollTask_, appSwitchTask_;
};

}  // namespace corvella
