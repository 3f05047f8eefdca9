#include "Corvella/server/DictationLanguages.h"

#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvella::DictationLanguages {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

QStringList loadCodes(tessaline::Preferences& prefs) {
    if (const auto data = prefs.data(SettingsKeys::rawValue(SettingsKey::dictationLanguages))) {
        const QJsonDocument doc = QJsonDocument::fromJson(*data);
        QStringList codes;
        bool valid = doc.isArray();
        for (const QJsonValue& v : doc.array()) {
            if (!v.isString()) {
                valid = false;
                break;
            }
            codes.append(v.toString());
        }
        if (valid && !codes.isEmpty()) return codes;
    }
    return {prefs.string(SettingsKeys::rawValue(SettingsKey::dictationLanguage)).value_or(QStringLiteral("en"))};
}

}  // namespace corvella::DictationLanguages
