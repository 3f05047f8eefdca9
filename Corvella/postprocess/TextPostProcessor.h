#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "Corvella/postprocess/LanguageWords.h"
#include "Corvella/postprocess/PostProcessingStage.h"
#include "Corvella/server/AutoCleanupLevel.h"

namespace tessaline {
class Preferences;
}

namespace corvella {

class SpellChecker;
class LanguageRecognizer;

// What the post-process step of a dictation needs that belongs to its neighbours, read by the
// caller: the clean-up level and the dictation language codes; the spelling and language
// services for split-word repair and the transcript's language (none: the system ones); and the
// language the engine reports for the transcript, if it reports one.
struct PostProcessContext {
    AutoCleanupLevel cleanupLevel = AutoCleanupLevel::light;
    QStringList dictationLanguageCodes;
    const SpellChecker* spelling = nullptr;
    const LanguageRecognizer* recognizer = nullptr;
    QString transcriptLanguageCode;
};

namespace TextPostProcessor {

// Trims, pre-cleans, runs the enabled stages in the given order and tidies.
QString process(const QString& text, const VoiceTextProcessingOptions& options, const PostProcessingStages& stages);
// Drops a closing "yeah".
QString preClean(const QString& text);
// Collapses runs of spaces/tabs and of three or more line feeds, then trims.
QString tidy(const QString& text);
// One of . ! ? , ; : (where a clause ends for the clean-up stages).
bool isClausePunctuation(QChar c);
// The nine default stages in the order they run.
PostProcessingStages defaultStages();

// Spoken self-corrections: keep what follows the last cue.
std::optional<QString> intentPattern(const NormalizationLanguages& languages);
QString applyIntentCorrections(const QString& text, const NormalizationLanguages& languages);

// Filler words.
QSet<QString> fillerWords(const NormalizationLanguages& languages);
std::optional<QString> fillerPattern(const QSet<QString>& words);
// A filler that is a word of an enabled language ("um") goes only when the transcript is in a
// language where it is a filler.
QString removeFillerWords(const QString& text, const NormalizationLanguages& languages,
                          TranscriptLanguage transcript = std::nullopt);

// Repeated words, phrases and clauses.
QString removeRepeatedPhrases(const QString& text);
QString collapseRepeatedWords(const QString& text);
QString dropRepeatedClauses(const QString& text);
QString collapseNearRepeats(const QString& text);

// The language of the transcript: the engine's when it gives one of the enabled languages, else the
// recogniser's when it is sure enough; none with fewer than two enabled languages, where no word
// can belong to two of them.
TranscriptLanguage transcriptLanguage(const QString& text, const NormalizationLanguages& languages,
                                      const QString& engineCode, const LanguageRecognizer& recognizer);

// Split-word repair, the transcript's language and the default and Japanese stages, with the
// options as given (the clean-up level is not consulted).
QString processTranscript(const QString& transcript, const PostProcessContext& context,
                          const VoiceTextProcessingOptions& options, const QList<WordReplacement>& entriesInForce);
// The dictation road's step: clean-up level overrides, entries in force, split-word repair,
// default and Japanese stages.
QString postProcess(const QString& transcript, const PostProcessContext& context,
                    const VoiceTextProcessingOptions& storedOptions, const QList<WordReplacement>& entriesInForce);
// The same with the stored options and the entries in force read from the preferences.
QString postProcess(const QString& transcript, const PostProcessContext& context, tessaline::Preferences& prefs);

}  // namespace TextPostProcessor

}  // namespace corvella
