#include "Corvella/dictation/LearnedTriggerRemoval.h"

#include "Corvella/postprocess/LearnedDictionaryStore.h"

namespace corvella {

void removeLearnedTrigger(tessaline::Preferences& prefs, const QString& trigger) {
    // Without the rules the store keeps the evidence, and the pair would come back at its next sighting.
    LearnedDictionaryStore store(prefs, &LearnedDictionaryStore::evidenceRules());
    store.save(store.removingTrigger(trigger));
    store.forgetEvidence({trigger});
}

}  // namespace corvella
