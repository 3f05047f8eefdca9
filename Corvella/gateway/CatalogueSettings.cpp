#include "Corvella/gateway/CatalogueSettings.h"

#include "Corvella/gateway/LibraryError.h"
#include "Corvella/gateway/RemoteLibrary.h"
#include "TessalineUtils/Preferences.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

namespace corvella::gateway {

namespace {

[[noreturn]] void refuseSetting(const QString& message) {
    throw LibraryError(message);
}

bool isDigitRun(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

bool isChord(const JSONValue& value) {
    const QString* text = value.stringIf();
    if (!text) return false;
    const qsizetype first = text->indexOf(u',');
    const qsizetype second = first < 0 ? -1 : text->indexOf(u',', first + 1);
    if (second < 0) return false;
    const QString label = text->mid(second + 1);
    return isDigitRun(text->left(first)) && isDigitRun(text->mid(first + 1, second - first - 1)) && !label.isEmpty() &&
           !label.contains(u'\n');
}

bool isListOfTexts(const JSONValue& value) {
    const auto* list = value.arrayIf();
    if (!list) return false;
    for (const JSONValue& member : *list) {
        const QString* text = member.stringIf();
        if (!text || text->trimmed().isEmpty()) return false;
    }
    return true;
}

// Every member an object holding text under each of `names`.
void requireObjectsWith(const JSONValue& value, const QStringList& names) {
    const QString message = QStringLiteral("Expected a list of objects, each with ") +
                            names.join(QStringLiteral(", ")) + QStringLiteral(" as text.");
    const auto* list = value.arrayIf();
    if (!list) refuseSetting(message);
    for (const JSONValue& member : *list) {
        if (!member.isObject()) refuseSetting(message);
        for (const QString& name : names) {
            const JSONValue* field = member.find(name);
            if (!field || !field->isString()) refuseSetting(message);
        }
    }
}

bool isStyle(const JSONValue& value) {
    const JSONValue* enabled = value.find(QStringLiteral("isEnabled"));
    const JSONValue* tones = value.find(QStringLiteral("tones"));
    const JSONValue* apps = value.find(QStringLiteral("apps"));
    if (!enabled || !enabled->isBool() || !tones || !tones->isObject() || !apps || !apps->isObject()) return false;
    for (const auto& [name, list] : *apps->objectIf())
        if (!list.isArray()) return false;
    return true;
}

}  // namespace

bool CatalogueSettings::isPlainUuid(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return form.match(text).hasMatch();
}

CatalogueSettings::CatalogueSettings(tessaline::Preferences& preferences, const SettingsCatalogue& catalogue,
                                     std::function<void()> postSettingsChanged)
    : preferences_(preferences), catalogue_(catalogue), postSettingsChanged_(std::move(postSettingsChanged)) {}

const CatalogueRow& CatalogueSettings::row(const QString& key) const {
    if (const auto it = catalogue_.settings.find(key); it != catalogue_.settings.end()) return it->second;
    if (const auto it = catalogue_.excluded.find(key); it != catalogue_.excluded.end())
        refuseSetting(key + QStringLiteral(" is not exposed: ") + it->second);
    for (const auto& [name, storageKey] : catalogue_.dictionaries)
        if (storageKey == key)
            refuseSetting(key + QStringLiteral(" is a word list: use list_dictionary and its siblings."));
    refuseSetting(QStringLiteral("No setting called ") + key + QStringLiteral(". list_settings names them."));
}

bool CatalogueSettings::needsConsent(const QString& key) const {
    const auto it = catalogue_.settings.find(key);
    return it != catalogue_.settings.end() && it->second.consent;
}

CatalogueSettings::StoredValues CatalogueSettings::storedValues() const {
    StoredValues out;
    for (const QString& key : preferences_.storedKeys())
        if (auto stored = preferences_.storedObject(key)) out.emplace(key, *stored);
    return out;
}

JSONValue CatalogueSettings::jsonValue(const QVariant& stored, const QString& kind) {
    switch (stored.typeId()) {
        case QMetaType::QByteArray:
            try {
                return JSONValue::parse(stored.toByteArray());
            } catch (const JSONError&) {
                return {};
            }
        case QMetaType::QDateTime:
            return RemoteLibrary::timestamp(stored.toDateTime());
        case QMetaType::QString: {
            const QString text = stored.toString();
            if (kind == QStringLiteral("bool")) {
                if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
                if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
            }
            return text;
        }
        case QMetaType::Bool:
            return stored.toBool();
        case QMetaType::Double:
        case QMetaType::Float:
            return stored.toDouble();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return stored.toLongLong();
        default:
            return {};
    }
}

JSONValue CatalogueSettings::describe(const QString& key, const StoredValues& stored) const {
    const auto entry = catalogue_.settings.find(key);
    if (entry == catalogue_.settings.end()) return {};
    const CatalogueRow& s = entry->second;
    const auto value = stored.find(key);
    JSONValue::Object out;
    out.emplace(QStringLiteral("key"), key);
    out.emplace(QStringLiteral("type"), s.kind);
    out.emplace(QStringLiteral("value"), value == stored.end() ? s.fallback : jsonValue(value->second, s.kind));
    out.emplace(QStringLiteral("isSet"), value != stored.end());
    out.emplace(QStringLiteral("writable"), s.readOnly.isEmpty());
    if (!s.choices.isEmpty()) {
        JSONValue::Array choices;
        for (const QString& c : s.choices) choices.emplace_back(c);
        out.emplace(QStringLiteral("choices"), std::move(choices));
    }
    if (!s.readOnly.isEmpty()) out.emplace(QStringLiteral("readOnly"), s.readOnly);
    return out;
}

JSONValue CatalogueSettings::listSettings() const {
    const StoredValues stored = storedValues();
    JSONValue::Array out;
    for (const auto& [key, entry] : catalogue_.settings) out.push_back(describe(key, stored));
    return out;
}

JSONValue CatalogueSettings::describe(const QString& key) const {
    row(key);
    return describe(key, storedValues());
}

JSONValue CatalogueSettings::set(const QString& key, const JSONValue& value) const {
    const CatalogueRow& s = row(key);
    if (!s.readOnly.isEmpty()) refuseSetting(key + QStringLiteral(" is read-only: ") + s.readOnly);
    const bool isText = s.kind == QStringLiteral("string") || s.kind == QStringLiteral("enum");
    if (value.isBool() && s.kind == QStringLiteral("bool")) {
        preferences_.setValue(key, *value.boolIf());
    } else if (value.isString() && isText) {
        const QString text = *value.stringIf();
        if (s.kind == QStringLiteral("enum") && !s.choices.contains(text))
            refuseSetting(key + QStringLiteral(" must be one of ") + s.choices.join(QStringLiteral(", ")) + u'.');
        runCheck(s.check, value);
        preferences_.setValue(key, text);
    } else if (value.isNull()) {
        preferences_.remove(key);
    } else if (s.kind == QStringLiteral("bool")) {
        refuseSetting(key + QStringLiteral(" is true or false."));
    } else if (s.kind == QStringLiteral("json")) {
        runCheck(s.check, value);
        preferences_.setValue(key, value.compact());
    } else {
        refuseSetting(key + QStringLiteral(" is text."));
    }
    if (postSettingsChanged_) postSettingsChanged_();
    return describe(key, storedValues());
}

void CatalogueSettings::runCheck(const QString& check, const JSONValue& value) {
    if (check.isEmpty()) return;
    if (check == QStringLiteral("chord")) {
        if (!isChord(value))
            refuseSetting(QStringLiteral("Expected keyCode,modifiers,label, as ShortcutChord.stored writes it."));
        return;
    }
    if (check == QStringLiteral("presetID")) {
        const QString* text = value.stringIf();
        if (!text || !isPlainUuid(*text)) refuseSetting(QStringLiteral("Expected a preset id."));
        return;
    }
    if (check == QStringLiteral("strings") || check == QStringLiteral("languages")) {
        if (!isListOfTexts(value)) refuseSetting(QStringLiteral("Expected a list of non-empty strings."));
        if (check == QStringLiteral("strings")) return;
        QSet<QString> seen;
        for (const JSONValue& code : *value.arrayIf()) seen.insert(*code.stringIf());
        if (value.arrayIf()->empty() || seen.size() != qsizetype(value.arrayIf()->size()))
            refuseSetting(
                QStringLiteral("Expected at least one language code, each once, the bare key's language first."));
        return;
    }
    if (check == QStringLiteral("devices")) {
        requireObjectsWith(value, {QStringLiteral("uid"), QStringLiteral("name")});
        return;
    }
    if (check == QStringLiteral("mappings")) {
        requireObjectsWith(value,
                           {QStringLiteral("letter"), QStringLiteral("languageCode"), QStringLiteral("displayName")});
        QSet<QString> letters;
        for (const JSONValue& mapping : *value.arrayIf()) {
            const QString letter = mapping.stringMember(QStringLiteral("letter"));
            if (letter.size() != 1 || letter[0] < u'A' || letter[0] > u'Z' || letters.contains(letter))
                refuseSetting(QStringLiteral("Each mapping needs its own single uppercase letter, A to Z."));
            letters.insert(letter);
        }
        return;
    }
    if (check == QStringLiteral("presets")) {
        requireObjectsWith(value, {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("instruction")});
        for (const JSONValue& preset : *value.arrayIf())
            if (!isPlainUuid(preset.stringMember(QStringLiteral("id"))))
                refuseSetting(QStringLiteral("Each preset id must be a UUID."));
        return;
    }
    if (check == QStringLiteral("style")) {
        if (!isStyle(value))
            refuseSetting(QStringLiteral("Expected {isEnabled, tones, apps}, as get_setting returns it."));
        return;
    }
    refuseSetting(QStringLiteral("unsupported_operation"));
}

}  // namespace corvella::gateway
