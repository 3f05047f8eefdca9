#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include "Corvella/postprocess/TextPostProcessor.h"

// The dictation corpus under tests/data: ordinary sentences with what post-processing must make
// of them. Shared by the corpus test and the benchmark.
namespace dictationcorpus {

struct Sentence {
    QString language;  // "en", "fr", "de", "es", "pt" or "ja"
    QString input;
    QString expected;
};

inline const QStringList& languages() {
    static const QStringList all{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de"),
                                 QStringLiteral("es"), QStringLiteral("pt"), QStringLiteral("ja")};
    return all;
}

// Lines of "language<TAB>input<TAB>expected", "=" for an unchanged sentence; "#" starts a comment.
inline QList<Sentence> load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<Sentence> out;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList f = line.split(u'\t');
        if (f.size() != 3) continue;
        out.append({f[0], f[1], f[2] == QStringLiteral("=") ? f[1] : f[2]});
    }
    return out;
}

// Every stage on, with `on` as both the dictation and the normalisation languages (Japanese has
// no spoken forms of its own to normalise; alone it gets English, as the app stores it).
struct Setup {
    corvella::PostProcessContext context;
    corvella::VoiceTextProcessingOptions options;
};

inline Setup everyStageOn(const QStringList& on) {
    Setup s;
    s.context.cleanupLevel = corvella::AutoCleanupLevel::medium;
    s.context.dictationLanguageCodes = on;
    s.options.normalizeSpokenNumbers = s.options.normalizePunctuation = s.options.removeFillerWords =
        s.options.removeRepeatedPhrases = s.options.applyIntentCorrections = s.options.useCustomDictionary = true;
    s.options.normalizationLanguages.clear();
    for (const QString& code : on)
        if (auto l = corvella::NormalizationLanguageSet::fromRaw(code)) s.options.normalizationLanguages.insert(*l);
    if (s.options.normalizationLanguages.empty())
        s.options.normalizationLanguages = {corvella::NormalizationLanguage::english};
    return s;
}

inline QString run(const Setup& setup, const QString& sentence) {
    return corvella::TextPostProcessor::processTranscript(sentence, setup.context, setup.options, {});
}

}  // namespace dictationcorpus
