#include "Corvella/postprocess/NormalizationLanguage.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

using namespace Qt::StringLiterals;
using tessaline::SettingsKey;
using tessaline::SettingsKeys::rawValue;

namespace corvella::NormalizationLanguageSet {

QString rawValue(NormalizationLanguage language) {
    switch (language) {
        case NormalizationLanguage::english:
            return u"en"_s;
        case NormalizationLanguage::french:
            return u"fr"_s;
        case NormalizationLanguage::spanish:
            return u"es"_s;
        case NormalizationLanguage::german:
            return u"de"_s;
        case NormalizationLanguage::portuguese:
            return u"pt"_s;
    }
    return {};
}

std::optional<NormalizationLanguage> fromRaw(const QString& code) {
    for (NormalizationLanguage l : all())
        if (rawValue(l) == code) return l;
    return std::nullopt;
}

const NormalizationLanguages& all() {
    static const NormalizationLanguages every{NormalizationLanguage::english, NormalizationLanguage::french,
                                              NormalizationLanguage::spanish, NormalizationLanguage::german,
                                              NormalizationLanguage::portuguese};
    return every;
}

std::optional<NormalizationLanguages> stored(const tessaline::Preferences& prefs) {
    const auto data = prefs.data(tessaline::SettingsKeys::rawValue(SettingsKey::voiceNormalizationLanguages));
    if (!data) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    if (!doc.isArray()) return std::nullopt;
    NormalizationLanguages set;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString()) return std::nullopt;  // not an array of strings: does not decode
        if (auto l = fromRaw(v.toString())) set.insert(*l);
    }
    if (set.empty()) return std::nullopt;
    return set;
}

NormalizationLanguages load(const tessaline::Preferences& prefs) {
    return stored(prefs).value_or(NormalizationLanguages{NormalizationLanguage::english});
}

NormalizationLanguages load() {
    return load(tessaline::Preferences::standard());
}

void save(const NormalizationLanguages& languages, tessaline::Preferences& prefs) {
    QJsonArray array;
    for (NormalizationLanguage l : languages) array.append(rawValue(l));
    prefs.setValue(tessaline::SettingsKeys::rawValue(SettingsKey::voiceNormalizationLanguages),
                   QJsonDocument(array).toJson(QJsonDocument::Compact));
}

}  // namespace corvella::NormalizationLanguageSet
