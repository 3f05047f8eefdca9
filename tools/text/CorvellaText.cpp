// Reads sentences one per line from standard input and prints each one post-processed, with the
// real spell checker, language recogniser and tagger, so a sentence can be tried by hand and the
// whole pipeline checked from scripts.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "Corvella/postprocess/TextPostProcessor.h"

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"corvella-text"_s);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Post-processes each line of standard input as a dictation and prints the result, one line each."_s);
    parser.addHelpOption();
    const QCommandLineOption languages(
        u"languages"_s,
        u"Languages on, comma-separated (en, fr, de, es, pt, ja): dictated and normalised. Default: en."_s, u"codes"_s,
        u"en"_s);
    const QCommandLineOption engine(u"engine-language"_s, u"The language the engine reports for every line."_s,
                                    u"code"_s);
    const QCommandLineOption noNumbers(u"no-numbers"_s, u"Leave numbers, currency, dates and ordinals spoken."_s);
    const QCommandLineOption noPunctuation(u"no-punctuation"_s, u"Leave spoken punctuation as words."_s);
    const QCommandLineOption noFillers(u"no-fillers"_s, u"Keep filler words."_s);
    const QCommandLineOption noRepeats(u"no-repeats"_s, u"Keep repeated words and phrases."_s);
    const QCommandLineOption noCorrections(u"no-corrections"_s, u"Keep spoken self-corrections."_s);
    const QCommandLineOption noDictionary(u"no-dictionary"_s, u"Apply no word replacements."_s);
    parser.addOptions({languages, engine, noNumbers, noPunctuation, noFillers, noRepeats, noCorrections, noDictionary});
    parser.process(app);

    corvella::PostProcessContext context;
    context.transcriptLanguageCode = parser.value(engine);
    corvella::VoiceTextProcessingOptions options;
    options.normalizationLanguages.clear();
    for (const QString& code : parser.value(languages).split(u',', Qt::SkipEmptyParts)) {
        const QString c = code.trimmed();
        context.dictationLanguageCodes.append(c);
        if (auto l = corvella::NormalizationLanguageSet::fromRaw(c)) options.normalizationLanguages.insert(*l);
    }
    if (context.dictationLanguageCodes.isEmpty()) {
        std::fprintf(stderr, "corvella-text: --languages names no language\n");
        return 2;
    }
    // Japanese alone has no spoken forms of its own to normalise: English, as the app stores it.
    if (options.normalizationLanguages.empty())
        options.normalizationLanguages = {corvella::NormalizationLanguage::english};
    options.normalizeSpokenNumbers = !parser.isSet(noNumbers);
    options.normalizePunctuation = !parser.isSet(noPunctuation);
    options.removeFillerWords = !parser.isSet(noFillers);
    options.removeRepeatedPhrases = !parser.isSet(noRepeats);
    options.applyIntentCorrections = !parser.isSet(noCorrections);
    options.useCustomDictionary = !parser.isSet(noDictionary);

    QTextStream in(stdin);
    QTextStream out(stdout);
    QString line;
    while (in.readLineInto(&line)) {
        out << corvella::TextPostProcessor::processTranscript(line, context, options, {}) << u'\n';
        out.flush();
    }
    return 0;
}
