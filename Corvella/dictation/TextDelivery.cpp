#include "Corvella/dictation/TextDelivery.h"

#include "Corvella/dictation/VoiceSettings.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/workspace/Workspace.h"

Q_DECLARE_LOGGING_CATEGORY(lcTextDelivery)
Q_DECLARE_LOGGING_CATEGORY(lcTextInserter)
CORVELLA_LOG(lcTextDelivery, "TextDelivery")
CORVELLA_LOG(lcTextInserter, "TextInserter")

namespace corvella {

using tessaline::InsertionResult;
using tessaline::TextDestination;

namespace {
// The insertion's lines hold counts and application names only, never the text.
void logInsertion(const QString& line) {
    qCDebug(lcTextInserter).noquote() << line;
}
}  // namespace

namespace TextInserter {

QCoro::Task<InsertionResult> insert(QString text, tessaline::Preferences& prefs,
                                    tessaline::InsertionPlatform& platform) {
    const auto mode = VoiceSettings::outputMode(prefs);
    const auto destination = mode == VoiceOutputMode::copyToClipboard ? TextDestination::clipboard
                             : mode == VoiceOutputMode::inputAndCopy  ? TextDestination::appAndClipboard
                                                                      : TextDestination::app;
    const bool restoring =
        mode != VoiceOutputMode::inputDirectly &&
        prefs.boolValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::voiceRestoreClipboard));
    // Tasks are built outside the co_await: temporaries inside one are not safe with this compiler.
    auto inserting = tessaline::TextInsertion::insert(std::move(text), destination, restoring, logInsertion, platform);
    co_return co_await std::move(inserting);
}

QCoro::Task<InsertionResult> insert(QString text) {
    auto inserting =
        insert(std::move(text), tessaline::Preferences::standard(), tessaline::InsertionPlatform::shared());
    co_return co_await std::move(inserting);
}

}  // namespace TextInserter

namespace TextDelivery {

QString toString(Reason reason) {
    switch (reason) {
        case Reason::secureInput:
            return QStringLiteral("secureInput");
        case Reason::noAccessibility:
            return QStringLiteral("noAccessibility");
        case Reason::appChanged:
            return QStringLiteral("appChanged");
        case Reason::insertionFailed:
            return QStringLiteral("insertionFailed");
        case Reason::noFocusedWindow:
            return QStringLiteral("noFocusedWindow");
    }
    return {};
}

QCoro::Task<Outcome> deliver(QString text, tessaline::Preferences& prefs, tessaline::InsertionPlatform& platform) {
    const bool copyMode = prefs.string(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::voiceOutputMode)) ==
                          QStringLiteral("copyToClipboard");
    if (text.trimmed().isEmpty() && !copyMode) {
        auto inserting = TextInserter::insert(text, prefs, platform);  // logs that nothing was decoded
        co_await std::move(inserting);
        qCInfo(lcTextDelivery) << "nothing to deliver: the dictation was blank";
        co_return Outcome::nothing();
    }
    // Meant for a password field: typed like any keys whatever the output setting, since a clipboard
    // manager keeps what it sees.
    if (!text.trimmed().isEmpty() && platform.accessibility.isSecureInputEnabled()) {
        auto typing = tessaline::TextInsertion::typeSecret(text, logInsertion, platform);
        if (co_await std::move(typing)) {
            qCInfo(lcTextDelivery) << "secure input is on; dictation typed, kept off the clipboard";
            co_return Outcome::typedSecret();
        }
        auto copying = tessaline::TextInsertion::copyConcealed(text, logInsertion, platform);
        co_await std::move(copying);
        qCInfo(lcTextDelivery) << "secure input is on and typing failed; dictation copied concealed";
        co_return Outcome::copied(Reason::secureInput);
    }
    if (copyMode) {
        auto inserting = TextInserter::insert(text, prefs, platform);
        const auto r = co_await std::move(inserting);
        if (r.path != InsertionResult::Path::nothing) co_return Outcome::inserted();
        if (text.trimmed().isEmpty()) co_return Outcome::nothing();
        qCInfo(lcTextDelivery) << "the clipboard refused the dictation";
        co_return Outcome::undelivered(Reason::insertionFailed);
    }
    if (platform.accessibility.isTrusted() && !platform.workspace.focusTakesText()) {
        // Keys sent now would reach no field: the words go where the user can still take them.
        if (!tessaline::TextInsertion::copyToClipboard(text, logInsertion, platform)) {
            qCInfo(lcTextDelivery) << "no window takes typing, and the clipboard refused the dictation";
            co_return Outcome::undelivered(Reason::noFocusedWindow);
        }
        qCInfo(lcTextDelivery) << "no window takes typing; dictation copied instead";
        co_return Outcome::copied(Reason::noFocusedWindow);
    }
    if (platform.accessibility.isTrusted()) {
        auto inserting = TextInserter::insert(text, prefs, platform);
        const auto r = co_await std::move(inserting);
        if (r.inserted) co_return Outcome::inserted();
        if (!r.written) {
            qCInfo(lcTextDelivery) << "typing, paste and the clipboard failed";
            co_return Outcome::undelivered(Reason::insertionFailed);
        }
        qCInfo(lcTextDelivery) << "typing and paste failed; dictation copied instead";
        co_return Outcome::copied(Reason::insertionFailed);
    }
    if (!tessaline::TextInsertion::copyToClipboard(text, logInsertion, platform)) {
        qCInfo(lcTextDelivery) << "no accessibility, and the clipboard refused the dictation";
        co_return Outcome::undelivered(Reason::noAccessibility);
    }
    qCInfo(lcTextDelivery) << "no accessibility; dictation copied instead of typed";
    co_return Outcome::copied(Reason::noAccessibility);
}

QCoro::Task<Outcome> deliver(QString text) {
    auto delivering =
        deliver(std::move(text), tessaline::Preferences::standard(), tessaline::InsertionPlatform::shared());
    co_return co_await std::move(delivering);
}

}  // namespace TextDelivery
}  // namespace corvella
