#pragma once

#include "Corvella/dictation/CorrectionObserver.h"
#include "Corvella/dictation/FocusedFieldSnapshot.h"
#include "Corvella/dictation/TypedKey.h"
#include "TessalineDictation/postprocessing/CorrectionCandidate.h"
#include "TessalineDictation/postprocessing/TypedCorrectionReplay.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// Holds the replay of the keys typed into a field whose text cannot be read.
class TypedCorrectionWatcher {
public:
    explicit TypedCorrectionWatcher(QString inserted) : replay(std::move(inserted)) {}
    tessaline::TypedCorrectionReplay replay;

    // Decodes one key-down of the tap (internal key code, event flags, the key's text). Pure: it
    // runs on the tap's thread.
    static TypedKey typedKey(std::uint16_t keyCode, std::uint64_t flags, const QString& text);
};

// Learns from the words the user corrects after a dictation was typed into a field. The
// dictation controller owns one and calls `watchAfterInsertion` after every delivery that typed.
//
// Typed keys are listened to only while learning is on, the field is not a password field, the
// application is not block-listed and the window and element that received the text keep the
// focus; they stay in memory and are never logged.
class CorrectionLearning : public QObject {
    Q_OBJECT
public:
    // Given a handler, the hotkey tap decodes every key typed and delivers it there, in order, on
    // the main thread; given none, it stops.
    using Listen = std::function<void(std::function<void(const TypedKey&)>)>;

    // What learning reads of the system; `standard()` fills every member from the platform.
    struct Environment {
        tessaline::Preferences* store = nullptr;
        tessaline::Clock* clock = nullptr;
        std::function<std::optional<FocusedFieldSnapshot>()> readField;
        // The focused window and element, to notice any move of the focus; none when unknown.
        std::function<std::optional<QString>()> focusIdentity;
        // The active window alone; any change counts as another application becoming active.
        std::function<std::optional<QString>()> activeWindow;
        std::function<bool()> focusIsPasswordField;
        std::function<std::optional<qint32>()> frontmostPid;
        std::function<QSet<QString>()> blocklist;
        std::function<bool()> isTrusted;
        std::function<std::uint32_t()> keystrokeCount;
        std::function<bool(const QString&)> isRealWord;
        std::function<QSet<QString>()> customTriggers;

        static Environment standard(tessaline::Preferences* store = nullptr);
    };

    // Makes the hotkey tap decode typed keys with `TypedCorrectionWatcher::typedKey`. Call once at
    // launch, before the key monitor starts: the tap's thread reads the decoder.
    static void installKeyDecoder();

    explicit CorrectionLearning(Listen listen, Environment environment = Environment::standard(),
                                QObject* parent = nullptr);
    ~CorrectionLearning() override;

    // Called on the main thread with each learned correction.
    std::function<void(const tessaline::CorrectionCandidate&)> onLearned;

    // `text` exactly as typed into the field; `bundleIdentifier` of the application it went to.
    void watchAfterInsertion(const QString& text, const std::optional<QString>& bundleIdentifier);
    // Ends the current watch and judges it now; called before the application types into a field
    // again, so that its own keys are never taken for the user's.
    void finishWatching();

    bool isListening() const { return watcher_ != nullptr; }
    CorrectionObserver& observer() { return *observer_; }

    // How often the focus is checked while keys are listened to.
    static constexpr std::chrono::milliseconds focusCheckInterval{250};
    static constexpr std::chrono::seconds listenLimit{31};

private:
    std::optional<FocusedFieldSnapshot> currentSnapshot();
    void startListening(const QString& text);
    void stopListening();
    void handleTypedKey(const TypedKey& key);
    bool focusStillHeld();
    void scheduleFocusCheck();

    Listen listen_;
    Environment env_;
    std::unique_ptr<CorrectionObserver> observer_;
    std::unique_ptr<TypedCorrectionWatcher> watcher_;
    tessaline::TimerHandle listenTimeout_;
    tessaline::TimerHandle focusCheck_;
    std::optional<qint32> windowPID_;
    std::optional<QString> listenFocus_;
};

}  // namespace corvella
