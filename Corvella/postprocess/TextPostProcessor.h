#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "Corvella/postprocess/PostProcessingStage.h"
#include "Corvella/server/AutoCleanupLevel.h"

namespace tessaline {
class Preferences;
}

namespace corvella {

class SpellChecker;
class LanguageRecognizer;

// What the post-process step of a dictation needs that belongs to its neighbours, read by the
// caller: the clean-up level and the dictation language codes; and the spelling and language
// services for split-word repair (none: the system ones).
struct PostProcessContext {
    AutoCleanupLevel cleanupLevel = AutoCleanupLevel::light;
    QStringList dictationLanguageCodes;
    const SpellChecker* spelling = nullptr;
    const LanguageRecognizer* recognizer = nullptr;
};

namespace TextPostProcessor {

// Trims, pre-cleans, runs the enabled stages in the given order and tidies.
QString process(const QString& text, const VoiceTextProcessingOptions& options, const PostProcessingStages& stages);
// Drops a closing "yeah".
QString preClean(const QString& text);
// Collapses runs of spaces/tabs and of three or more line feeds, then trims.
QString tidy(const QString& text);
// The nine default stages in the order they run.
PostProcessingStages defaultStages();

// Spoken self-corrections: keep what follows the last cue.
std::optional<QString> intentPattern(const NormalizationLanguages& languages);
QString applyIntentCorrections(const QString& text, const NormalizationLanguages& languages);

// Filler words.
QSet<QString> fillerWords(const NormalizationLanguages& languages);
std::optional<QString> fillerPattern(const QSet<QString>& words);
QString removeFillerWords(const QString& text, const NormalizationLanguages& languages);

// Repeated words, phrases and clauses.
QString removeRepeatedPhrases(const QString& text);
QString collapseRepeatedWords(const QString& text);
QString dropRepeatedClauses(const QString& text);
QString collapseNearRepeats(const QString& text);

// The dictation road's step: clean-up level overrides, entries in force, split-word repair,
// default and Japanese stages.
QString postProcess(const QString& transcript, const PostProcessContext& context,
                    const VoiceTextProcessingOptions& storedOptions, const QList<WordReplacement>& entriesInForce);
// The same with the stored options and the entries in force read from the preferences.
QString postProcess(const QString& transcript, const PostProcessContext& context, tessaline::Preferences& prefs);

}  // namespace TextPostProcessor

}  // namespace corvella
