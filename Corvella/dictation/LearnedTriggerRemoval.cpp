#include "Corvella/dictation/LearnedTriggerRemoval.h"

#include "Corvella/postprocess/LearnedDictionaryStore.h"

namespace corvella {

void removeLearnedTrigger(tessaline::Preferences& prefs, const QString& trigger) {
    LearnedDictionaryStore store(prefs);
    store.save(store.removingTrigger(trigger));
    store.forgetEvidence({trigger});
}

}  // namespace corvella
