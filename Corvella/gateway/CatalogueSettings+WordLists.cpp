#include "Corvella/gateway/CatalogueSettings.h"

#include "Corvella/gateway/LibraryError.h"
#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "TessalineUtils/Preferences.h"

namespace corvella::gateway {

using tessaline::WordReplacement;

namespace {

const QString kLearnedList = QStringLiteral("learned");

JSONValue wordListEntryJSON(const WordReplacement& entry) {
    JSONValue::Array triggers;
    for (const QString& t : entry.triggers) triggers.emplace_back(t);
    return JSONValue::object({{QStringLiteral("id"), entry.id.toString(QUuid::WithoutBraces).toUpper()},
                              {QStringLiteral("triggers"), JSONValue(std::move(triggers))},
                              {QStringLiteral("replacement"), entry.replacement}});
}

QStringList wordListTriggers(const std::optional<JSONValue>& sent) {
    if (!sent) return {};
    if (const QString* text = sent->stringIf()) return WordReplacement::parseTriggers(*text);
    QStringList out;
    if (const auto* list = sent->arrayIf())
        for (const JSONValue& member : *list)
            if (const QString* text = member.stringIf()) out << *text;
    return out;
}

qsizetype wordListEntryIndex(const QString& id, const QList<WordReplacement>& list) {
    if (CatalogueSettings::isPlainUuid(id)) {
        const QUuid uuid(id);
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].id == uuid) return i;
    }
    throw LibraryError(QStringLiteral("No dictionary entry ") + id + u'.');
}

bool neverARealWord(const QString&) {
    return false;
}

}  // namespace

QString CatalogueSettings::wordListKey(const QString& dictionary) const {
    const auto it = catalogue_.dictionaries.find(dictionary);
    if (it == catalogue_.dictionaries.end())
        throw LibraryError(QStringLiteral("dictionary must be custom or learned."));
    return it->second;
}

QList<WordReplacement> CatalogueSettings::entries(const QString& dictionary) const {
    const QString key = wordListKey(dictionary);
    if (dictionary == kLearnedList) return LearnedDictionaryStore(preferences_).entries();
    const auto data = preferences_.data(key);
    if (!data) return {};
    return tessaline::validEntries(tessaline::decodeWordReplacements(*data).value_or(QList<WordReplacement>{}));
}

void CatalogueSettings::saveCustom(const QList<WordReplacement>& list) const {
    const QString key = wordListKey(QStringLiteral("custom"));
    const QList<WordReplacement> kept = tessaline::validEntries(list);
    if (kept.isEmpty())
        preferences_.remove(key);
    else
        preferences_.setValue(key, tessaline::encodeWordReplacements(kept));
    if (postSettingsChanged_) postSettingsChanged_();
}

JSONValue CatalogueSettings::listDictionary(const QString& dictionary) const {
    JSONValue::Array out;
    for (const WordReplacement& entry : entries(dictionary)) out.push_back(wordListEntryJSON(entry));
    return out;
}

JSONValue CatalogueSettings::addDictionaryEntry(const QString& dictionary, const std::optional<JSONValue>& triggers,
                                                const QString& replacement) const {
    const WordReplacement entry = WordReplacement::raw(QUuid::createUuid(), wordListTriggers(triggers), replacement);
    if (!entry.isValid()) throw LibraryError(QStringLiteral("An entry needs at least one trigger and a replacement."));
    QList<WordReplacement> list = entries(dictionary);
    if (dictionary != kLearnedList) {
        list.append(entry);
        saveCustom(list);
        return wordListEntryJSON(entry);
    }
    // Recorded as corrections, so the learning store keeps its evidence and revocations consistent.
    const LearnedDictionaryStore store(preferences_, &LearnedDictionaryStore::evidenceRules());
    for (const QString& trigger : entry.triggers)
        store.record(tessaline::CorrectionCandidate{trigger, replacement, std::nullopt, std::nullopt}, neverARealWord);
    if (postSettingsChanged_) postSettingsChanged_();
    for (const WordReplacement& learned : store.entries())
        if (learned.replacement == replacement) return wordListEntryJSON(learned);
    throw LibraryError(QStringLiteral("Nothing was learned: ") + replacement +
                       QStringLiteral(" was a learned trigger, so it was taken back instead."));
}

JSONValue CatalogueSettings::updateDictionaryEntry(const QString& dictionary, const QString& entryID,
                                                   const std::optional<JSONValue>& triggers,
                                                   const std::optional<QString>& replacement) const {
    QList<WordReplacement> list = entries(dictionary);
    const qsizetype index = wordListEntryIndex(entryID, list);
    const WordReplacement& current = list[index];
    const WordReplacement updated =
        WordReplacement::raw(current.id, triggers ? wordListTriggers(triggers) : current.triggers,
                             replacement.value_or(current.replacement));
    if (!updated.isValid())
        throw LibraryError(QStringLiteral("An entry needs at least one trigger and a replacement. Remove it instead."));
    if (dictionary == kLearnedList) {
        LearnedDictionaryStore(preferences_).update(updated);
        if (postSettingsChanged_) postSettingsChanged_();
    } else {
        list[index] = updated;
        saveCustom(list);
    }
    return wordListEntryJSON(updated);
}

JSONValue CatalogueSettings::removeDictionaryEntry(const QString& dictionary, const QString& entryID) const {
    QList<WordReplacement> list = entries(dictionary);
    const WordReplacement removed = list.takeAt(wordListEntryIndex(entryID, list));
    if (dictionary == kLearnedList) {
        LearnedDictionaryStore(preferences_, &LearnedDictionaryStore::evidenceRules()).remove(removed);
        if (postSettingsChanged_) postSettingsChanged_();
    } else {
        saveCustom(list);
    }
    return wordListEntryJSON(removed);
}

}  // namespace corvella::gateway
