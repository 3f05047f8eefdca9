#include "Corvella/server/TranslationMapping.h"

#include "Corvella/dictation/DictationNeighbours.h"
#include "TessalineUtils/JsonText.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "TessalineUtils/StoredList.h"

#include <QJsonObject>

namespace corvella {

namespace {

QString mappingsKey() {
    return tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::voiceTranslationMappings);
}

TranslationMapping decodeMapping(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    const QJsonValue letter = o.value(QStringLiteral("letter"));
    const QJsonValue code = o.value(QStringLiteral("languageCode"));
    const QJsonValue name = o.value(QStringLiteral("displayName"));
    if (!value.isObject() || !letter.isString() || !code.isString() || !name.isString())
        throw tessaline::StoredList::BrokenElement();
    return {letter.toString(), code.toString(), name.toString()};
}

tessaline::StoredList::Read<TranslationMapping> decode(const QByteArray& data) {
    return tessaline::StoredList::decode<TranslationMapping>(data, decodeMapping);
}

}  // namespace

QByteArray TranslationMapping::encodeList(const QList<TranslationMapping>& mappings) {
    QByteArray out("[");
    for (qsizetype i = 0; i < mappings.size(); ++i) {
        if (i) out += ',';
        out += "{\"letter\":";
        tessaline::appendJsonString(out, mappings[i].letter);
        out += ",\"languageCode\":";
        tessaline::appendJsonString(out, mappings[i].languageCode);
        out += ",\"displayName\":";
        tessaline::appendJsonString(out, mappings[i].displayName);
        out += '}';
    }
    out += ']';
    return out;
}

QList<TranslationMapping> TranslationMapping::loadAll(tessaline::Preferences& prefs) {
    const auto data = prefs.data(mappingsKey());
    if (!data) return {};
    return decode(*data).elements;
}

void TranslationMapping::saveAll(tessaline::Preferences& prefs, const QList<TranslationMapping>& mappings) {
    tessaline::StoredList::setAsideIfUnreadable(prefs, mappingsKey(),
                                                [](const QByteArray& d) { return decode(d).complete; });
    prefs.setValue(mappingsKey(), encodeList(mappings));
    emit LetterBindingNotices::shared().translationMappingsDidChange();
}

}  // namespace corvella
