#include "Corvella/onboarding/SetupIntent.h"

#include "TessalineUtils/Preferences.h"

namespace corvella {

namespace {
const QString setupIntentKey = QStringLiteral("setup_intent");
}

QString SetupIntents::rawValue(SetupIntent intent) {
    switch (intent) {
        case SetupIntent::type:
            return QStringLiteral("type");
        case SetupIntent::keep:
            return QStringLiteral("keep");
        case SetupIntent::day:
            return QStringLiteral("day");
    }
    return {};
}

std::optional<SetupIntent> SetupIntents::fromRaw(const QString& raw) {
    for (SetupIntent intent : {SetupIntent::type, SetupIntent::keep, SetupIntent::day})
        if (rawValue(intent) == raw) return intent;
    return std::nullopt;
}

SetupIntent SetupIntents::stored(const tessaline::Preferences& prefs) {
    return fromRaw(prefs.string(setupIntentKey).value_or(QString())).value_or(SetupIntent::type);
}

void SetupIntents::save(SetupIntent intent, tessaline::Preferences& prefs) {
    prefs.setValue(setupIntentKey, rawValue(intent));
}

}  // namespace corvella
