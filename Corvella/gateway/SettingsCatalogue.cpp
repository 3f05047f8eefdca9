#include "Corvella/gateway/SettingsCatalogue.h"

#include <QFile>

namespace corvella::gateway {

namespace {

QString catalogueText(const JSONValue& entry, const char* key) {
    const JSONValue* member = entry.find(QString::fromLatin1(key));
    const QString* text = member ? member->stringIf() : nullptr;
    return text ? *text : QString();
}

CatalogueRow catalogueEntry(const JSONValue& entry) {
    CatalogueRow row;
    if (!entry.isObject()) return row;
    row.kind = catalogueText(entry, "kind");
    row.check = catalogueText(entry, "check");
    row.readOnly = catalogueText(entry, "readOnly");
    if (const JSONValue* fallback = entry.find(QStringLiteral("default"))) row.fallback = *fallback;
    if (const JSONValue* choices = entry.find(QStringLiteral("choices")); choices && choices->isArray()) {
        for (const JSONValue& choice : *choices->arrayIf())
            if (const QString* text = choice.stringIf()) row.choices << *text;
    }
    if (const JSONValue* consent = entry.find(QStringLiteral("consent")); consent && consent->isBool())
        row.consent = *consent->boolIf();
    return row;
}

std::map<QString, QString> catalogueTexts(const JSONValue& top, const char* member) {
    std::map<QString, QString> out;
    const JSONValue* found = top.find(QString::fromLatin1(member));
    if (!found || !found->isObject()) return out;
    for (const auto& [key, value] : *found->objectIf())
        if (const QString* text = value.stringIf()) out.emplace(key, *text);
    return out;
}

}  // namespace

SettingsCatalogue SettingsCatalogue::parse(const QByteArray& text) {
    SettingsCatalogue catalogue;
    JSONValue top;
    try {
        top = JSONValue::parse(text);
    } catch (const JSONError&) {
        return catalogue;
    }
    if (const JSONValue* settings = top.find(QStringLiteral("settings")); settings && settings->isObject()) {
        for (const auto& [key, entry] : *settings->objectIf()) catalogue.settings.emplace(key, catalogueEntry(entry));
    }
    catalogue.excluded = catalogueTexts(top, "excluded");
    catalogue.dictionaries = catalogueTexts(top, "dictionaries");
    return catalogue;
}

const SettingsCatalogue& SettingsCatalogue::shipped() {
    static const SettingsCatalogue catalogue = [] {
        QFile file(QStringLiteral(":/Corvella/Gateway/settings-catalogue.json"));
        if (!file.open(QIODevice::ReadOnly)) return SettingsCatalogue{};
        return parse(file.readAll());
    }();
    return catalogue;
}

}  // namespace corvella::gateway
