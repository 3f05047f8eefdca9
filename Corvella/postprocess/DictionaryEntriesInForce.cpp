#include "Corvella/postprocess/DictionaryEntriesInForce.h"

#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "Corvella/postprocess/VoiceTextProcessingOptions.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

using namespace Qt::StringLiterals;
using tessaline::SettingsKey;
using tessaline::SettingsKeys::rawValue;

namespace corvella {

const QList<WordReplacement>& builtInWordReplacements() {
    static const QList<WordReplacement> entries{WordReplacement(QUuid(u"5A7E0000-0000-4000-8000-000000000001"_s),
                                                                {u"cor vella"_s, u"cor-vella"_s, u"corvella"_s},
                                                                u"Corvella"_s)};
    return entries;
}

QList<WordReplacement> entriesRemovingTriggers(const QList<WordReplacement>& a, const QList<WordReplacement>& b) {
    QSet<QString> taken;
    for (const WordReplacement& e : b)
        for (const QString& t : e.triggers) taken.insert(t);
    QList<WordReplacement> out;
    for (const WordReplacement& e : a) {
        QStringList left;
        for (const QString& t : e.triggers)
            if (!taken.contains(t)) left.append(t);
        if (!left.isEmpty()) out.append(WordReplacement(e.id, left, e.replacement));
    }
    return out;
}

QList<WordReplacement> dictionaryEntriesInForce(tessaline::Preferences& prefs) {
    const QList<WordReplacement> custom = VoiceTextProcessingOptions::customDictionary(prefs);
    if (prefs.boolValue(rawValue(SettingsKey::voiceLearnCorrections))) {
        const QList<WordReplacement> learned = entriesRemovingTriggers(LearnedDictionaryStore(prefs).entries(), custom);
        const QList<WordReplacement> builtIn = entriesRemovingTriggers(builtInWordReplacements(), custom + learned);
        return custom + learned + builtIn;
    }
    return custom + entriesRemovingTriggers(builtInWordReplacements(), custom);
}

QList<WordReplacement> dictionaryEntriesForSegments(tessaline::Preferences& prefs) {
    return prefs.boolValue(rawValue(SettingsKey::voiceUseCustomDictionary)) ? dictionaryEntriesInForce(prefs)
                                                                            : builtInWordReplacements();
}

}  // namespace corvella
