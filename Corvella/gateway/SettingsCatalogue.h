#pragma once

#include "Corvella/gateway/JSONValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>

namespace corvella::gateway {

// How one exposed preference may be read and written by the assistant.
struct CatalogueRow {
    QString kind;  // "bool", "string", "enum", "json"; anything else is only cleared
    JSONValue fallback;
    QStringList choices;
    QString check;
    QString readOnly;  // empty when writable, else the reason shown
    bool consent = false;
};

// The preferences the assistant may see, those it may not (with the reason), and the storage keys
// of the two word lists.
struct SettingsCatalogue {
    std::map<QString, CatalogueRow> settings;
    std::map<QString, QString> excluded;
    std::map<QString, QString> dictionaries;

    // Anything that is not JSON gives an empty catalogue: nothing is exposed.
    static SettingsCatalogue parse(const QByteArray& text);
    // The catalogue shipped in the application's resources, read once per process.
    static const SettingsCatalogue& shipped();
};

}  // namespace corvella::gateway
