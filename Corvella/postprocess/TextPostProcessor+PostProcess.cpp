#include "Corvella/postprocess/DictionaryEntriesInForce.h"
#include "Corvella/postprocess/JapaneseStages.h"
#include "Corvella/postprocess/SplitWordRepair.h"
#include "Corvella/postprocess/TextPostProcessor.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/spelling/SpellChecker.h"

namespace corvella::TextPostProcessor {

QString postProcess(const QString& transcript, const PostProcessContext& context,
                    const VoiceTextProcessingOptions& storedOptions, const QList<WordReplacement>& entriesInForce) {
    VoiceTextProcessingOptions options = storedOptions;
    // The clean-up level decides fillers and repeats for dictation, whatever their switches say.
    const bool cleanUp = context.cleanupLevel != AutoCleanupLevel::none;
    options.removeFillerWords = cleanUp;
    options.removeRepeatedPhrases = cleanUp;
    options.dictionaryEntries = entriesInForce;

    static const Cld2LanguageRecognizer cld2;
    const std::shared_ptr<const SpellChecker> shared = context.spelling ? nullptr : sharedSpellChecker();
    const SpellChecker& spelling = context.spelling ? *context.spelling : *shared;
    const LanguageRecognizer& recognizer = context.recognizer ? *context.recognizer : cld2;
    const QString repaired =
        SplitWordRepair::repair(transcript, context.dictationLanguageCodes,
                                SplitWordRepair::protectedWords(entriesInForce), spelling, recognizer);
    // The stages hold no state: one list serves every dictation.
    static const PostProcessingStages stages = defaultStages() + japanesePostProcessingStages();
    return process(repaired, options, stages);
}

QString postProcess(const QString& transcript, const PostProcessContext& context, tessaline::Preferences& prefs) {
    return postProcess(transcript, context, VoiceTextProcessingOptions::current(prefs),
                       dictionaryEntriesInForce(prefs));
}

}  // namespace corvella::TextPostProcessor
