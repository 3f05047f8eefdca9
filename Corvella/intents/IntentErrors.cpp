#include "Corvella/intents/IntentErrors.h"

#include <QCoreApplication>

namespace corvella {

DictationIntentError::DictationIntentError(DictationIntentErrorCode code)
    : ErrorOf(QStringLiteral("DictationIntentError"), code, text(code)) {}

QString DictationIntentError::text(DictationIntentErrorCode code) {
    switch (code) {
        case DictationIntentErrorCode::notReady:
            return QCoreApplication::translate("DictationIntentError",
                                               "Corvella is still starting up. Try again in a moment.");
        case DictationIntentErrorCode::notTrusted:
            return QCoreApplication::translate("DictationIntentError",
                                               "Corvella cannot see your keyboard yet. Open it and finish setting up.");
        case DictationIntentErrorCode::busy:
            return QCoreApplication::translate("DictationIntentError",
                                               "Corvella is still writing down what you just said.");
    }
    return {};
}

CaptureIntentError::CaptureIntentError(CaptureIntentErrorCode code)
    : ErrorOf(QStringLiteral("CaptureIntentError"), code, text(code)) {}

QString CaptureIntentError::text(CaptureIntentErrorCode) {
    return QCoreApplication::translate("CaptureIntentError", "There was nothing to write down.");
}

IntentRefusal::IntentRefusal(IntentRefusalCode code) : ErrorOf(QStringLiteral("IntentRefusal"), code, text(code)) {}

QString IntentRefusal::text(IntentRefusalCode code) {
    switch (code) {
        case IntentRefusalCode::sessionLocked:
            return QCoreApplication::translate("IntentRefusal", "Unlock your session to search your notes.");
        case IntentRefusalCode::notSaved:
            return QCoreApplication::translate("IntentRefusal", "Corvella could not save it. Try again.");
        case IntentRefusalCode::recordingNotStarted:
            return QCoreApplication::translate("IntentRefusal", "Corvella could not start the recording.");
        case IntentRefusalCode::noSuchNote:
            return QCoreApplication::translate("IntentRefusal", "That note is not in your library.");
        case IntentRefusalCode::requestIdTaken:
            return QCoreApplication::translate("IntentRefusal",
                                               "Nothing was done: that request id was given before with another "
                                               "action. Give each action an id of its own.");
    }
    return {};
}

QString intentErrorName(const std::exception& error) {
    const auto named = [](const char* name) { return QStringLiteral("com.corvella.app.Error.") + QLatin1String(name); };
    if (const auto* e = dynamic_cast<const DictationIntentError*>(&error)) {
        switch (e->kind()) {
            case DictationIntentErrorCode::notReady:
                return named("NotReady");
            case DictationIntentErrorCode::notTrusted:
                return named("NotTrusted");
            case DictationIntentErrorCode::busy:
                return named("Busy");
        }
    }
    if (dynamic_cast<const CaptureIntentError*>(&error)) return named("NothingToKeep");
    if (const auto* e = dynamic_cast<const IntentRefusal*>(&error)) {
        switch (e->kind()) {
            case IntentRefusalCode::sessionLocked:
                return named("SessionLocked");
            case IntentRefusalCode::notSaved:
                return named("NotSaved");
            case IntentRefusalCode::recordingNotStarted:
                return named("RecordingNotStarted");
            case IntentRefusalCode::noSuchNote:
                return named("NoSuchNote");
            case IntentRefusalCode::requestIdTaken:
                return named("RequestIdTaken");
        }
    }
    return named("Failed");
}

}  // namespace corvella
