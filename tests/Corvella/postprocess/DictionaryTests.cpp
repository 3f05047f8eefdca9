#include <QTemporaryDir>
#include <functional>

#include "Corvella/postprocess/DictionaryEntriesInForce.h"
#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "Corvella/postprocess/VoiceTextProcessingOptions.h"
#include "StageTestSupport.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

using namespace Qt::StringLiterals;
using namespace postprocesstest;
using corvella::LearnedDictionaryStore;
using corvella::VoiceTextProcessingOptions;
using corvella::WordReplacement;
using tessaline::Preferences;
using tessaline::SettingsKey;
using tessaline::SettingsKeys::rawValue;

namespace {

class WithPreferences : public ::testing::Test {
protected:
    WithPreferences() : prefs(dir.filePath(u"prefs.conf"_s)) { tessaline::SettingsKeys::registerDefaults(prefs); }
    QByteArray stored(SettingsKey key) { return prefs.data(rawValue(key)).value_or(QByteArray()); }
    bool has(SettingsKey key) { return prefs.storedObject(rawValue(key)).has_value(); }

    QTemporaryDir dir;
    Preferences prefs;
};

WordReplacement entry(const char* id, const QStringList& triggers, const QString& replacement) {
    return WordReplacement(QUuid(QString::fromLatin1(id)), triggers, replacement);
}

// --- Options and languages ---
using Options = WithPreferences;

TEST_F(Options, DefaultsWithNothingStored) {
    const auto o = VoiceTextProcessingOptions::current(prefs);
    EXPECT_TRUE(o.normalizeSpokenNumbers && o.normalizePunctuation && o.useCustomDictionary);
    EXPECT_FALSE(o.removeFillerWords || o.removeRepeatedPhrases || o.applyIntentCorrections);
    EXPECT_TRUE(o.dictionaryEntries.isEmpty());
    EXPECT_EQ(o.normalizationLanguages, en);
}

TEST_F(Options, SpokenNumbersFollowTheStoredValueOnlyWhenPresent) {
    prefs.setValue(rawValue(SettingsKey::voiceNormalizeSpokenNumbers), false);
    EXPECT_FALSE(VoiceTextProcessingOptions::current(prefs).normalizeSpokenNumbers);
    prefs.remove(rawValue(SettingsKey::voiceNormalizeSpokenNumbers));
    EXPECT_TRUE(VoiceTextProcessingOptions::current(prefs).normalizeSpokenNumbers);
}

TEST_F(Options, LanguageSetReading) {
    const QString key = rawValue(SettingsKey::voiceNormalizationLanguages);
    prefs.setValue(key, QByteArray(R"(["it"])"));
    EXPECT_EQ(corvella::NormalizationLanguageSet::load(prefs), en);
    EXPECT_FALSE(corvella::NormalizationLanguageSet::stored(prefs).has_value());
    prefs.setValue(key, QByteArray(R"(["fr","xx","de"])"));
    EXPECT_EQ(corvella::NormalizationLanguageSet::load(prefs), fr + de);
    prefs.setValue(key, QByteArray("not json"));
    EXPECT_EQ(corvella::NormalizationLanguageSet::load(prefs), en);
    corvella::NormalizationLanguageSet::save(pt + es, prefs);
    EXPECT_EQ(corvella::NormalizationLanguageSet::stored(prefs), pt + es);
}

TEST_F(Options, CustomDictionaryKeepsValidEntriesAndRemovesTheKeyWhenEmpty) {
    const WordReplacement valid = entry("00000000-0000-4000-8000-000000000001", {u"a"_s}, u"A"_s);
    WordReplacement invalid = valid;
    invalid.replacement.clear();
    VoiceTextProcessingOptions::saveCustomDictionary({invalid}, prefs);
    EXPECT_FALSE(has(SettingsKey::voiceCustomDictionary));
    prefs.setValue(rawValue(SettingsKey::voiceCustomDictionary), tessaline::encodeWordReplacements({valid, invalid}));
    EXPECT_EQ(VoiceTextProcessingOptions::customDictionary(prefs), QList<WordReplacement>{valid});
    VoiceTextProcessingOptions::saveCustomDictionary({}, prefs);
    EXPECT_FALSE(has(SettingsKey::voiceCustomDictionary));
}

// A stored list that does not decode reads as empty; the next save keeps the original beside it.
TEST_F(Options, SavingOverAnUndecodableDictionaryKeepsTheOriginal) {
    const WordReplacement valid = entry("00000000-0000-4000-8000-000000000001", {u"a"_s}, u"A"_s);
    const struct {
        SettingsKey key;
        std::function<void(const QList<WordReplacement>&)> save;
    } lists[] = {
        {SettingsKey::voiceCustomDictionary,
         [&](const QList<WordReplacement>& l) { VoiceTextProcessingOptions::saveCustomDictionary(l, prefs); }},
        {SettingsKey::voiceLearnedDictionary,
         [&](const QList<WordReplacement>& l) { LearnedDictionaryStore(prefs).save(l); }},
    };
    for (const auto& list : lists) {
        const QString key = rawValue(list.key);
        SCOPED_TRACE(key.toStdString());
        const QByteArray damaged("[{\"id\": \"00000000-0000-4000-8000-000000000009\", \"trig");
        prefs.setValue(key, damaged);
        list.save({valid});
        EXPECT_EQ(prefs.data(key + u".unreadable"_s), damaged);
        EXPECT_EQ(tessaline::decodeWordReplacements(prefs.data(key).value_or(QByteArray())),
                  QList<WordReplacement>{valid});
        // A readable list is replaced as before, and the kept original stays.
        list.save({});
        EXPECT_FALSE(prefs.data(key));
        EXPECT_EQ(prefs.data(key + u".unreadable"_s), damaged);
    }
}

TEST_F(Options, EntryOrderMattersForEquality) {
    VoiceTextProcessingOptions a, b;
    a.dictionaryEntries = {entry("00000000-0000-4000-8000-000000000001", {u"a"_s}, u"A"_s),
                           entry("00000000-0000-4000-8000-000000000002", {u"b"_s}, u"B"_s)};
    b.dictionaryEntries = {a.dictionaryEntries[1], a.dictionaryEntries[0]};
    EXPECT_NE(a, b);
}

// --- Entries in force ---
using InForce = WithPreferences;

TEST_F(InForce, BuiltInAloneWritesTheName) {
    const auto entries = corvella::dictionaryEntriesInForce(prefs);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].id.toString(QUuid::WithoutBraces).toUpper(), u"5A7E0000-0000-4000-8000-000000000001"_s);
    EXPECT_EQ(tessaline::DictionaryReplacer(entries).apply(u"I use cor vella daily"_s), u"I use Corvella daily"_s);
}

TEST_F(InForce, PrecedenceCustomThenLearnedThenBuiltIn) {
    VoiceTextProcessingOptions::saveCustomDictionary(
        {entry("00000000-0000-4000-8000-00000000000c", {u"corvella"_s, u"teh"_s}, u"the"_s)}, prefs);
    LearnedDictionaryStore(prefs).save(
        {entry("00000000-0000-4000-8000-0000000000a1", {u"teh"_s}, u"tea"_s),
         entry("00000000-0000-4000-8000-0000000000a2", {u"teh"_s, u"cor-vella"_s, u"recieve"_s}, u"receive"_s)});

    // learning off: learned entries are not used
    auto entries = corvella::dictionaryEntriesInForce(prefs);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].triggers, (QStringList{u"cor vella"_s, u"cor-vella"_s}));

    prefs.setValue(rawValue(SettingsKey::voiceLearnCorrections), true);
    entries = corvella::dictionaryEntriesInForce(prefs);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].replacement, u"the"_s);                                  // custom
    EXPECT_EQ(entries[1].triggers, (QStringList{u"cor-vella"_s, u"recieve"_s}));  // learned minus custom
    EXPECT_EQ(entries[2].triggers, QStringList{u"cor vella"_s});                  // built-in minus both
    // longer triggers first, and a later shorter trigger sees earlier output: the built-in writes
    // "Corvella", which the custom trigger "corvella" then rewrites
    EXPECT_EQ(tessaline::DictionaryReplacer(entries).apply(u"teh cor-vella recieve cor vella"_s),
              u"the receive receive the"_s);
}

TEST_F(InForce, CustomHoldingEveryBuiltInTriggerDropsTheBuiltIn) {
    VoiceTextProcessingOptions::saveCustomDictionary(
        {entry("00000000-0000-4000-8000-00000000000c", {u"cor vella"_s, u"cor-vella"_s, u"corvella"_s}, u"CV"_s)},
        prefs);
    EXPECT_EQ(corvella::dictionaryEntriesInForce(prefs).size(), 1);
}

struct Segment {
    int id;
    QString text;
    double start;
    std::optional<QString> speakerName;
};

TEST_F(InForce, SegmentsKeepEverythingButTheirText) {
    VoiceTextProcessingOptions::saveCustomDictionary(
        {entry("00000000-0000-4000-8000-00000000000c", {u"foo"_s}, u"Bar"_s)}, prefs);
    const QList<Segment> in{{7, u"foo and cor vella"_s, 1.5, u"Ann"_s}};
    auto out = corvella::applyingDictionary(in, prefs);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].text, u"Bar and Corvella"_s);
    EXPECT_EQ(out[0].id, 7);
    EXPECT_EQ(out[0].speakerName, u"Ann"_s);
    prefs.setValue(rawValue(SettingsKey::voiceUseCustomDictionary), false);
    EXPECT_EQ(corvella::applyingDictionary(in, prefs)[0].text, u"foo and Corvella"_s);
}

// --- Learned store ---
// Evidence rules that promote every candidate and keep a count, standing in for the learning rules.
class PromotingRules : public corvella::CorrectionEvidenceRules {
public:
    bool promote = true;
    QList<WordReplacement> auditKeeps;
    std::optional<tessaline::CorrectionCandidate> record(QJsonObject& evidence, const tessaline::CorrectionCandidate& c,
                                                         const corvella::RealWordTest&) const override {
        QJsonArray pairs = evidence.value(u"pairs").toArray();
        pairs.append(QJsonObject{{u"trigger"_s, c.original}, {u"replacement"_s, c.corrected}});
        evidence[u"pairs"_s] = pairs;
        return promote ? std::optional(c) : std::nullopt;
    }
    AuditResult audit(const QList<WordReplacement>&, const corvella::RealWordTest&) const override {
        return {auditKeeps, QJsonObject{{u"pairs"_s, QJsonArray{QJsonObject{{u"trigger"_s, u"x"_s}}}}}};
    }
    void merge(QJsonObject& evidence, const QJsonObject& other) const override {
        QJsonArray pairs = evidence.value(u"pairs").toArray();
        for (const auto& p : other.value(u"pairs").toArray()) pairs.append(p);
        evidence[u"pairs"_s] = pairs;
    }
    void forget(QJsonObject& evidence, const QString& trigger) const override {
        QJsonArray kept;
        for (const auto& p : evidence.value(u"pairs").toArray())
            if (p.toObject().value(u"trigger").toString().toLower() != trigger) kept.append(p);
        evidence[u"pairs"_s] = kept;
    }
};

using Store = WithPreferences;
const corvella::RealWordTest anyWord = [](const QString&) { return true; };

TEST_F(Store, ExactStoredJson) {
    PromotingRules rules;
    LearnedDictionaryStore store(prefs, &rules);
    store.save({entry("0a1b2c3d-0000-4000-8000-00000000abcd", {u"teh"_s}, u"the"_s)});
    EXPECT_EQ(stored(SettingsKey::voiceLearnedDictionary),
              R"([{"id":"0A1B2C3D-0000-4000-8000-00000000ABCD","replacement":"the","triggers":["teh"]}])");
    store.saveRevoked({u"zeta\tZ"_s, u"alpha\tA"_s, u"mid\tM"_s});
    EXPECT_EQ(stored(SettingsKey::voiceLearnedRevoked), R"(["alpha\tA","mid\tM","zeta\tZ"])");

    // keys removed when empty
    store.saveRevoked({});
    EXPECT_FALSE(has(SettingsKey::voiceLearnedRevoked));
    store.save({});
    EXPECT_FALSE(has(SettingsKey::voiceLearnedDictionary));
    store.saveEvidence(QJsonObject{{u"pairs"_s, QJsonArray()}});
    EXPECT_FALSE(has(SettingsKey::voiceLearnedEvidence));
}

TEST_F(Store, ReadingDropsRevokedPairsAndMergesSameReplacement) {
    LearnedDictionaryStore store(prefs);
    prefs.setValue(
        rawValue(SettingsKey::voiceLearnedDictionary),
        tessaline::encodeWordReplacements({entry("00000000-0000-4000-8000-000000000001", {u"a"_s}, u"X"_s),
                                           entry("00000000-0000-4000-8000-000000000002", {u"b"_s, u"a"_s}, u"X"_s),
                                           entry("00000000-0000-4000-8000-000000000003", {u"gone"_s}, u"Y"_s)}));
    store.saveRevoked({u"gone\tY"_s});
    const auto entries = store.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].id, QUuid(u"00000000-0000-4000-8000-000000000001"_s));
    EXPECT_EQ(entries[0].triggers, (QStringList{u"a"_s, u"b"_s}));
    // saving the pair again un-revokes it
    store.save({entry("00000000-0000-4000-8000-000000000004", {u"gone"_s}, u"Y"_s)});
    EXPECT_FALSE(has(SettingsKey::voiceLearnedRevoked));
}

TEST_F(Store, RecordPromotesIntoExistingReplacementAndUndoesReverse) {
    PromotingRules rules;
    LearnedDictionaryStore store(prefs, &rules);
    store.save({entry("00000000-0000-4000-8000-000000000001", {u"teh"_s}, u"the"_s),
                entry("00000000-0000-4000-8000-000000000002", {u"hte"_s}, u"hat"_s)});
    const auto learned = store.record({u"Hte"_s, u"the"_s, std::nullopt, std::nullopt}, anyWord);
    ASSERT_TRUE(learned.has_value());
    auto entries = store.entries();
    ASSERT_EQ(entries.size(), 1);  // "hat" lost its only trigger
    EXPECT_EQ(entries[0].triggers, (QStringList{u"teh"_s, u"hte"_s}));
    const QByteArray evidence = stored(SettingsKey::voiceLearnedEvidence);

    // the user types back what was heard: unlearned, evidence untouched
    EXPECT_FALSE(store.record({u"the"_s, u"teh"_s, std::nullopt, std::nullopt}, anyWord).has_value());
    EXPECT_EQ(store.entries()[0].triggers, QStringList{u"hte"_s});
    EXPECT_EQ(stored(SettingsKey::voiceLearnedEvidence), evidence);
}

TEST_F(Store, AuditRunsOnceAndRevokesWhatItDrops) {
    PromotingRules rules;
    LearnedDictionaryStore store(prefs, &rules);
    const WordReplacement keep = entry("00000000-0000-4000-8000-000000000001", {u"teh"_s}, u"the"_s);
    store.save({keep, entry("00000000-0000-4000-8000-000000000002", {u"form"_s}, u"from"_s)});
    rules.auditKeeps = {keep};
    store.auditOnce(anyWord);
    EXPECT_EQ(store.entries(), QList<WordReplacement>{keep});
    EXPECT_EQ(stored(SettingsKey::voiceLearnedRevoked), R"(["form\tfrom"])");
    EXPECT_TRUE(prefs.boolValue(rawValue(SettingsKey::voiceLearnedAudited)));
    EXPECT_EQ(store.loadEvidence().value(u"pairs").toArray().size(), 1);

    rules.auditKeeps = {};
    store.auditOnce(anyWord);  // already audited: nothing changes
    EXPECT_EQ(store.entries(), QList<WordReplacement>{keep});
}

TEST_F(Store, UndecodableValuesReadAsEmptyAndRemoveForgetsEvidence) {
    PromotingRules rules;
    LearnedDictionaryStore store(prefs, &rules);
    prefs.setValue(rawValue(SettingsKey::voiceLearnedDictionary), QByteArray("[{"));
    prefs.setValue(rawValue(SettingsKey::voiceLearnedEvidence), QByteArray("nope"));
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_TRUE(store.loadEvidence().isEmpty());
    store.record({u"Teh"_s, u"the"_s, std::nullopt, std::nullopt}, anyWord);
    const auto entries = store.entries();
    ASSERT_EQ(entries.size(), 1);
    store.remove(entries[0]);
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_FALSE(has(SettingsKey::voiceLearnedEvidence));
}

TEST_F(Store, LearningRulesPromoteThroughStoredEvidence) {
    LearnedDictionaryStore store(prefs, &LearnedDictionaryStore::evidenceRules());
    const corvella::RealWordTest dictionary = [](const QString& w) { return w == u"there" || w == u"their"; };
    // an unknown word is learned at once
    EXPECT_TRUE(store.record({u"Kubernetis"_s, u"Kubernetes"_s, std::nullopt, std::nullopt}, dictionary));
    // two real words need a second sighting, which the stored evidence carries between calls
    EXPECT_FALSE(store.record({u"there"_s, u"their"_s, u"over"_s, u"car"_s}, dictionary));
    EXPECT_EQ(
        stored(SettingsKey::voiceLearnedEvidence),
        R"({"pairs":[{"recent":[{"next":"car","previous":"over"}],"replacement":"their","sightings":1,"survivals":0,"trigger":"there"}]})");
    const auto learned = store.record({u"there"_s, u"their"_s, u"is"_s, u"car"_s}, dictionary);
    ASSERT_TRUE(learned);
    EXPECT_EQ(learned->original, u"there car"_s);
    EXPECT_FALSE(has(SettingsKey::voiceLearnedEvidence));
    QStringList triggers;
    for (const auto& e : store.entries()) triggers += e.triggers;
    EXPECT_EQ(triggers, (QStringList{u"kubernetis"_s, u"there car"_s}));
}

TEST_F(Store, RecordRefusesWhatIsNotACorrection) {
    PromotingRules rules;
    LearnedDictionaryStore store(prefs, &rules);
    const QString longWord(LearnedDictionaryStore::maximumCorrectionLength + 1, u'a');
    const tessaline::CorrectionCandidate refused[] = {
        {u"cat"_s, u"dog"_s, {}, {}},  // another word, not a correction
        {u"one two three four five"_s, u"one two three four fife"_s, {}, {}},
        {longWord, longWord + u'b', {}, {}},  // over the length cap
        {u"teh"_s, u"the "_s + longWord, {}, {}},
    };
    for (const auto& c : refused) EXPECT_FALSE(store.record(c, anyWord)) << c.original.size();
    EXPECT_FALSE(has(SettingsKey::voiceLearnedDictionary));
    EXPECT_FALSE(has(SettingsKey::voiceLearnedEvidence));
}

}  // namespace
