#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/server/PromptPreset.h"
#include "TessalineUtils/JsonText.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "TessalineUtils/StoredList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

namespace {

QString presetsKey() {
    return SettingsKeys::rawValue(SettingsKey::enhancementPresets);
}

std::optional<QString> optionalText(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) throw tessaline::StoredList::BrokenElement();
    return v.toString();
}

std::optional<bool> optionalFlag(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isBool()) throw tessaline::StoredList::BrokenElement();
    return v.toBool();
}

PromptPreset decodePreset(const QJsonValue& value) {
    if (!value.isObject()) throw tessaline::StoredList::BrokenElement();
    const QJsonObject o = value.toObject();
    PromptPreset p;
    if (const auto id = optionalText(o, QStringLiteral("id"))) {
        p.id = QUuid::fromString(*id);
        if (p.id.isNull() || id->size() != 36) throw tessaline::StoredList::BrokenElement();
    } else {
        p.id = QUuid::createUuid();
    }
    p.name = optionalText(o, QStringLiteral("name")).value_or(QString());
    const auto instruction = optionalText(o, QStringLiteral("instruction"));
    const auto prompt = optionalText(o, QStringLiteral("prompt"));
    const QJsonValue rules = o.value(QStringLiteral("rules"));
    const bool hasRules = !rules.isUndefined() && !rules.isNull();
    if (hasRules && !rules.isArray()) throw tessaline::StoredList::BrokenElement();
    QStringList ruleTexts;
    for (const QJsonValue& r : rules.toArray()) {
        if (!r.isObject()) throw tessaline::StoredList::BrokenElement();
        const QJsonObject rule = r.toObject();
        const QString text = optionalText(rule, QStringLiteral("text")).value_or(QString());
        const bool enabled = optionalFlag(rule, QStringLiteral("isEnabled")).value_or(true);
        const bool locked = optionalFlag(rule, QStringLiteral("isLocked")).value_or(false);
        if (enabled && !locked && !text.trimmed().isEmpty()) ruleTexts.append(text.trimmed());
    }
    if (instruction)
        p.instruction = *instruction;
    else if (hasRules)
        p.instruction = ruleTexts.join(u' ');
    else
        p.instruction = prompt.value_or(QString());
    p.symbol = optionalText(o, QStringLiteral("symbol"));
    const QJsonValue sample = o.value(QStringLiteral("sample"));
    if (!sample.isUndefined() && !sample.isNull()) {
        if (!sample.isObject()) throw tessaline::StoredList::BrokenElement();
        const QJsonObject s = sample.toObject();
        const QJsonValue before = s.value(QStringLiteral("before"));
        const QJsonValue after = s.value(QStringLiteral("after"));
        if (!before.isString() || !after.isString()) throw tessaline::StoredList::BrokenElement();
        p.sample = PromptPreset::Sample{before.toString(), after.toString()};
    }
    p.boundBundleIdentifier = optionalText(o, QStringLiteral("boundBundleIdentifier"));
    p.usesDeepModel = optionalFlag(o, QStringLiteral("usesDeepModel")).value_or(false);
    p.shortcut = optionalText(o, QStringLiteral("shortcut"));
    return p;
}

void appendKey(QByteArray& out, const char* key, const QString& value, bool& first) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
    tessaline::appendJsonString(out, value);
}

}  // namespace

QByteArray PromptPreset::encodeList(const QList<PromptPreset>& presets) {
    QByteArray out("[");
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const PromptPreset& p = presets[i];
        if (i) out += ',';
        out += '{';
        bool first = true;
        appendKey(out, "id", p.id.toString(QUuid::WithoutBraces).toUpper(), first);
        appendKey(out, "name", p.name, first);
        appendKey(out, "instruction", p.instruction, first);
        appendKey(out, "prompt", p.fullInstruction(), first);
        if (p.symbol) appendKey(out, "symbol", *p.symbol, first);
        if (p.sample) {
            out += ",\"sample\":{";
            bool inner = true;
            appendKey(out, "before", p.sample->before, inner);
            appendKey(out, "after", p.sample->after, inner);
            out += '}';
        }
        if (p.boundBundleIdentifier) appendKey(out, "boundBundleIdentifier", *p.boundBundleIdentifier, first);
        out += p.usesDeepModel ? ",\"usesDeepModel\":true" : ",\"usesDeepModel\":false";
        if (p.shortcut) appendKey(out, "shortcut", *p.shortcut, first);
        out += '}';
    }
    out += ']';
    return out;
}

PromptPreset::Decoded PromptPreset::decodeList(const QByteArray& data) {
    Decoded result;
    const auto read = tessaline::StoredList::decode<PromptPreset>(data, decodePreset);
    result.presets = read.elements;
    result.complete = read.complete;
    return result;
}

QList<PromptPreset> PromptPreset::loadAll(tessaline::Preferences& prefs) {
    const auto data = prefs.data(presetsKey());
    if (!data) return builtIns(prefs);
    const Decoded decoded = decodeList(*data);
    if (decoded.presets.isEmpty()) return builtIns(prefs);
    return renameLegacyBuiltIns(decoded.presets);
}

void PromptPreset::saveAll(tessaline::Preferences& prefs, const QList<PromptPreset>& presets) {
    const QMap<QString, QUuid> before = letterMap(loadAll(prefs));
    tessaline::StoredList::setAsideIfUnreadable(prefs, presetsKey(),
                                                [](const QByteArray& d) { return decodeList(d).complete; });
    prefs.setValue(presetsKey(), encodeList(presets));
    if (letterMap(presets) != before) emit LetterBindingNotices::shared().letterBindingsDidChange();
}

std::optional<PromptPreset> PromptPreset::defaultPreset(tessaline::Preferences& prefs,
                                                        const QList<PromptPreset>& presets) {
    const QList<PromptPreset> free = unbound(presets);
    const auto stored = prefs.string(SettingsKeys::rawValue(SettingsKey::defaultPresetID));
    if (stored) {
        const QUuid id = QUuid::fromString(*stored);
        if (!id.isNull())
            for (const PromptPreset& p : free)
                if (p.id == id) return p;
    }
    if (!free.isEmpty()) return free.first();
    if (!presets.isEmpty()) return presets.first();
    return std::nullopt;
}

}  // namespace corvella
