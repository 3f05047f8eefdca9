// Ordinary dictation must come out as it should, with every stage on, through the real spell
// checker, language recogniser and tagger: alone and with each other language on as well.
#include <QElapsedTimer>

#include "DictationCorpus.h"
#include "StageTestSupport.h"

using namespace Qt::StringLiterals;

namespace {

class DictationCorpus : public ::testing::TestWithParam<QString> {};

TEST_P(DictationCorpus, ComesOutRightAloneAndWithEveryOtherLanguage) {
    static const QList<dictationcorpus::Sentence> corpus =
        dictationcorpus::load(QStringLiteral(CORVELLA_DICTATION_CORPUS));
    const QString language = GetParam();
    QList<dictationcorpus::Sentence> sentences;
    for (const auto& s : corpus)
        if (s.language == language) sentences.append(s);
    ASSERT_GE(sentences.size(), 150) << "corpus missing or short for " << language.toStdString();

    QList<QStringList> setups{{language}};
    for (const QString& other : dictationcorpus::languages())
        if (other != language) setups.append({language, other});

    QElapsedTimer timer;
    timer.start();
    QSet<QString> wrongSentences;
    QStringList report;
    for (const QStringList& on : setups) {
        const dictationcorpus::Setup setup = dictationcorpus::everyStageOn(on);
        for (const auto& s : sentences) {
            const QString got = dictationcorpus::run(setup, s.input);
            if (got == s.expected) continue;
            wrongSentences.insert(s.input);
            report.append(u"  ["_s + on.join(u'+') + u"] "_s + s.input + u"\n    expected: "_s + s.expected +
                          u"\n    got:      "_s + got);
        }
    }
    std::printf("%s: %lld of %lld sentences wrong (%lld ms for %lld runs)\n", qPrintable(language),
                static_cast<long long>(wrongSentences.size()), static_cast<long long>(sentences.size()),
                static_cast<long long>(timer.elapsed()), static_cast<long long>(sentences.size() * setups.size()));
    EXPECT_TRUE(report.isEmpty()) << report.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, DictationCorpus, ::testing::ValuesIn(dictationcorpus::languages()),
                         [](const auto& info) { return info.param.toStdString(); });

}  // namespace
