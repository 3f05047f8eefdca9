#include "Corvella/dictation/CorrectionLearning.h"

#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/postprocess/RealWords.h"
#include "Corvella/postprocess/VoiceTextProcessingOptions.h"
#include "TessalineUtils/ControlCharacters.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/AccessibleElement.h"
#include "platform/keys/KeyDownCount.h"
#include "platform/spelling/SpellChecker.h"
#include "platform/workspace/DesktopEntries.h"
#include "platform/workspace/Workspace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcCorrectionLearning)
CORVELLA_LOG(lcCorrectionLearning, "CorrectionLearning")

namespace corvella {

using tessaline::SettingsKey;
using tessaline::SettingsKeys::rawValue;
using namespace std::chrono_literals;

namespace {

// The picked dictation languages: "dictation_languages", else "dictation_language", else English.
QStringList dictationCodes(const tessaline::Preferences& prefs) {
    if (const auto data = prefs.data(rawValue(SettingsKey::dictationLanguages))) {
        QStringList codes;
        for (const QJsonValue& v : QJsonDocument::fromJson(*data).array())
            if (v.isString()) codes << v.toString();
        if (!codes.isEmpty()) return codes;
    }
    return {prefs.string(rawValue(SettingsKey::dictationLanguage)).value_or(QStringLiteral("en"))};
}

std::shared_ptr<platform::AccessibleElement> focusedElement() {
    return platform::AccessibilityClient::shared().focusedElement(100ms);
}

}  // namespace

TypedKey TypedCorrectionWatcher::typedKey(std::uint16_t keyCode, std::uint64_t flags, const QString& text) {
    if (flags & (EventFlags::command | EventFlags::control | EventFlags::function)) return TypedKey::unmodellable();
    if (keyCode == 36 || keyCode == 76) return TypedKey::submit();
    if (keyCode == 51) return TypedKey::backspace();
    if (text.isEmpty() || text.size() > 4) return TypedKey::unmodellable();
    // Control characters, including the ones X11 gives forward Delete (U+007F) and the C1 block.
    for (QChar c : text)
        if (tessaline::isControlCharacter(c.unicode())) return TypedKey::unmodellable();
    return TypedKey::character(text);
}

void CorrectionLearning::installKeyDecoder() {
    DictationNeighbours::shared().typedKey = &TypedCorrectionWatcher::typedKey;
}

CorrectionLearning::Environment CorrectionLearning::Environment::standard(tessaline::Preferences* store) {
    Environment env;
    env.store = store ? store : &tessaline::Preferences::standard();
    env.clock = &tessaline::Clock::system();
    env.readField = [] { return FocusedFieldSnapshot::read(); };
    env.focusIdentity = []() -> std::optional<QString> {
        const auto window = platform::AccessibilityClient::shared().activeWindow();
        if (!window) return std::nullopt;
        const auto element = focusedElement();
        return QString::number(*window) + u'|' + (element ? element->identity() : QString());
    };
    env.activeWindow = []() -> std::optional<QString> {
        const auto window = platform::AccessibilityClient::shared().activeWindow();
        return window ? std::optional(QString::number(*window)) : std::nullopt;
    };
    env.focusIsPasswordField = [] {
        if (platform::Accessibility::shared().isSecureInputEnabled()) return true;
        const auto element = focusedElement();
        return element && element->isPasswordField().value_or(false);
    };
    env.frontmostPid = []() -> std::optional<qint32> {
        const auto app = platform::Workspace::shared().frontmostApplication();
        if (!app) return std::nullopt;
        return qint32(app->processIdentifier);
    };
    env.blocklist = [] { return DictationNeighbours::shared().blocklist(); };
    env.isTrusted = [] { return platform::Accessibility::shared().isTrusted(); };
    env.keystrokeCount = [] { return platform::keyDownCount(); };
    env.isRealWord = [prefs = env.store](const QString& word) {
        return RealWords::isRealWord(word, dictationCodes(*prefs), *sharedSpellChecker());
    };
    env.customTriggers = [prefs = env.store] {
        QSet<QString> triggers;
        for (const auto& entry : VoiceTextProcessingOptions::customDictionary(*prefs))
            for (const QString& t : entry.triggers) triggers.insert(t);
        return triggers;
    };
    return env;
}

CorrectionLearning::CorrectionLearning(Listen listen, Environment environment, QObject* parent)
    : QObject(parent), listen_(std::move(listen)), env_(std::move(environment)) {
    if (!env_.store) env_.store = &tessaline::Preferences::standard();
    if (!env_.clock) env_.clock = &tessaline::Clock::system();
    QPointer<CorrectionLearning> self(this);
    CorrectionObserver::Inputs inputs;
    inputs.store = env_.store;
    inputs.clock = env_.clock;
    inputs.readSnapshot = [self]() -> std::optional<FocusedFieldSnapshot> {
        return self ? self->currentSnapshot() : std::nullopt;
    };
    inputs.onLearned = [self](const tessaline::CorrectionCandidate& c) {
        if (self && self->onLearned) self->onLearned(c);
    };
    inputs.customTriggers = env_.customTriggers;
    inputs.keystrokeCount = env_.keystrokeCount;
    inputs.isRealWord = env_.isRealWord;
    inputs.isTrusted = env_.isTrusted;
    inputs.activeWindow = env_.activeWindow;
    observer_ = std::make_unique<CorrectionObserver>(std::move(inputs), this);
}

CorrectionLearning::~CorrectionLearning() {
    if (watcher_) stopListening();
}

void CorrectionLearning::finishWatching() {
    observer_->finishWindow();
    stopListening();
}

void CorrectionLearning::watchAfterInsertion(const QString& text, const std::optional<QString>& bundleIdentifier) {
    finishWatching();
    if (!env_.store->boolValue(rawValue(SettingsKey::voiceLearnCorrections))) return;
    if (bundleIdentifier && env_.blocklist &&
        platform::DesktopEntries::namesOneOf(*bundleIdentifier, env_.blocklist())) {
        qCInfo(lcCorrectionLearning) << "not watching: the application is on the block list";
        return;
    }
    if (env_.focusIsPasswordField && env_.focusIsPasswordField()) {
        qCInfo(lcCorrectionLearning) << "not watching: the focused field takes a password";
        return;
    }
    windowPID_ = env_.frontmostPid ? env_.frontmostPid() : std::nullopt;
    if (!env_.readField()) startListening(text);
    observer_->watch(text);
}

std::optional<FocusedFieldSnapshot> CorrectionLearning::currentSnapshot() {
    if (auto snapshot = env_.readField()) {
        if (watcher_) stopListening();
        return snapshot;
    }
    if (watcher_ && !focusStillHeld()) {
        qCInfo(lcCorrectionLearning) << "focus moved; typed-key listening stopped";
        stopListening();
    }
    if (watcher_ && watcher_->replay.current && !watcher_->replay.current->isEmpty() && windowPID_)
        return FocusedFieldSnapshot{*windowPID_, *watcher_->replay.current};
    return std::nullopt;
}

void CorrectionLearning::startListening(const QString& text) {
    // Keys are only ever taken for the window and element that received the text.
    listenFocus_ = env_.focusIdentity ? env_.focusIdentity() : std::nullopt;
    if (!listenFocus_) {
        qCInfo(lcCorrectionLearning) << "not listening: the focused window is unknown";
        return;
    }
    watcher_ = std::make_unique<TypedCorrectionWatcher>(text);
    QPointer<CorrectionLearning> self(this);
    if (listen_)
        listen_([self](const TypedKey& key) {
            if (self) self->handleTypedKey(key);
        });
    listenTimeout_ = env_.clock->schedule(listenLimit, this, [this] { stopListening(); });
    scheduleFocusCheck();
    qCInfo(lcCorrectionLearning) << "listening to typed keys";
}

void CorrectionLearning::scheduleFocusCheck() {
    focusCheck_ = env_.clock->schedule(focusCheckInterval, this, [this] {
        if (!watcher_) return;
        if (!focusStillHeld()) {
            qCInfo(lcCorrectionLearning) << "focus moved; typed-key listening stopped";
            stopListening();
            return;
        }
        scheduleFocusCheck();
    });
}

bool CorrectionLearning::focusStillHeld() {
    if (env_.focusIsPasswordField && env_.focusIsPasswordField()) return false;
    return env_.focusIdentity && env_.focusIdentity() == listenFocus_;
}

void CorrectionLearning::handleTypedKey(const TypedKey& key) {
    if (!watcher_) return;
    if (!focusStillHeld()) {
        qCInfo(lcCorrectionLearning) << "focus moved; typed-key listening stopped";
        stopListening();
        return;
    }
    watcher_->replay.handle(key);
    if (watcher_->replay.isSubmitted) {
        observer_->finishWindow();
        stopListening();
    } else if (!watcher_->replay.current) {
        stopListening();
    }
}

void CorrectionLearning::stopListening() {
    listenTimeout_.cancel();
    focusCheck_.cancel();
    watcher_.reset();
    windowPID_.reset();
    listenFocus_.reset();
    if (listen_) listen_(nullptr);
}

}  // namespace corvella

#include "moc_CorrectionLearning.cpp"
