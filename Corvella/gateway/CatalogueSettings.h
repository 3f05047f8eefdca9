#pragma once

#include "Corvella/gateway/RemoteSettings.h"
#include "Corvella/gateway/SettingsCatalogue.h"

#include <QList>
#include <QVariant>
#include <functional>
#include <map>

namespace tessaline {
class Preferences;
struct WordReplacement;
}  // namespace tessaline

namespace corvella::gateway {

// The settings and word-list operations over the application's preferences, limited to what the
// catalogue exposes. Holds no state of its own: every answer reads the preferences anew.
// Main thread only: the learned list's store is not locked.
class CatalogueSettings final : public RemoteSettings {
public:
    CatalogueSettings(tessaline::Preferences& preferences, const SettingsCatalogue& catalogue,
                      std::function<void()> postSettingsChanged);
    // Held by reference: a temporary catalogue would be gone before the first question.
    CatalogueSettings(tessaline::Preferences&, SettingsCatalogue&&, std::function<void()>) = delete;

    JSONValue listSettings() const override;
    JSONValue describe(const QString& key) const override;
    bool needsConsent(const QString& key) const override;
    JSONValue set(const QString& key, const JSONValue& value) const override;
    JSONValue listDictionary(const QString& dictionary) const override;
    JSONValue addDictionaryEntry(const QString& dictionary, const std::optional<JSONValue>& triggers,
                                 const QString& replacement) const override;
    JSONValue updateDictionaryEntry(const QString& dictionary, const QString& entryID,
                                    const std::optional<JSONValue>& triggers,
                                    const std::optional<QString>& replacement) const override;
    JSONValue removeDictionaryEntry(const QString& dictionary, const QString& entryID) const override;

    using StoredValues = std::map<QString, QVariant>;
    const CatalogueRow& row(const QString& key) const;
    StoredValues storedValues() const;
    JSONValue describe(const QString& key, const StoredValues& stored) const;
    // The INI file keeps flags as text, so a "bool" setting reads "true"/"false" back as a flag.
    static JSONValue jsonValue(const QVariant& stored, const QString& kind);
    // Passes, or throws LibraryError with the check's message.
    static void runCheck(const QString& check, const JSONValue& value);
    // The hyphenated 8-4-4-4-12 form, either letter case, nothing around it.
    static bool isPlainUuid(const QString& text);

private:
    QString wordListKey(const QString& dictionary) const;
    QList<tessaline::WordReplacement> entries(const QString& dictionary) const;
    void saveCustom(const QList<tessaline::WordReplacement>& list) const;

    tessaline::Preferences& preferences_;
    const SettingsCatalogue& catalogue_;
    std::function<void()> postSettingsChanged_;
};

}  // namespace corvella::gateway
