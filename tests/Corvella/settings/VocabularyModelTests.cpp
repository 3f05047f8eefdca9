#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "Corvella/postprocess/VoiceTextProcessingOptions.h"
#include "Corvella/settings/VocabularyModel.h"
#include "TessalineUtils/Preferences.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace corvella;
using tessaline::WordReplacement;

namespace {

struct Vocabulary : ::testing::Test {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.conf")};

    WordReplacement word(const char* heard, const char* written) {
        return WordReplacement(QUuid::createUuid(), QString::fromUtf8(heard).split(u','), QString::fromUtf8(written));
    }
    void typed(const QList<WordReplacement>& entries) {
        VoiceTextProcessingOptions::saveCustomDictionary(entries, prefs);
    }
    void learned(const QList<WordReplacement>& entries) {
        prefs.setValue(QStringLiteral("voice_learn_corrections"), true);
        LearnedDictionaryStore(prefs).save(entries);
    }
    static QStringList written(const VocabularyModel& model) {
        QStringList out;
        for (const auto& row : model.visibleRows()) out << row.entry.replacement + (row.isLearned ? QStringLiteral("*") : QString());
        return out;
    }
};

}  // namespace

TEST_F(Vocabulary, VisibleRowsFollowFilterQueryAndLearning) {
    typed({word("cuber netes", "Kubernetes"), word("post gress", "Postgres")});
    learned({word("file 10", "File10"), word("file 9", "File9"), word("creme", "crème brûlée")});
    VocabularyModel model(prefs);
    struct Case {
        const char* filter;
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        {"all", "", {"Kubernetes", "Postgres", "crème brûlée*", "File9*", "File10*"}},
        {"typed", "", {"Kubernetes", "Postgres"}},
        {"learned", "", {"crème brûlée*", "File9*", "File10*"}},
        {"all", "  CREME ", {"crème brûlée*"}},
        {"all", "Brulee", {"crème brûlée*"}},
        {"all", "gress", {"Postgres"}},
        {"typed", "file", {}},
    };
    for (const Case& c : cases) {
        model.setFilter(QString::fromLatin1(c.filter));
        model.setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(written(model), c.expected) << c.filter << " / " << c.query;
    }
    // With learning off the filter is ignored and learned words are not shown.
    prefs.setValue(QStringLiteral("voice_learn_corrections"), false);
    model.setFilter(QStringLiteral("learned"));
    model.setQuery(QString());
    EXPECT_EQ(written(model), (QStringList{"Kubernetes", "Postgres"}));
    EXPECT_FALSE(model.showsLearned());
}

TEST_F(Vocabulary, AddingEditingAndCommitting) {
    learned({word("gif", "GIF")});
    VocabularyModel model(prefs);
    model.setFilter(QStringLiteral("learned"));
    model.setQuery(QStringLiteral("zzz"));
    model.addReplacement();
    EXPECT_EQ(model.filter(), QStringLiteral("all"));
    EXPECT_TRUE(model.query().isEmpty());
    ASSERT_TRUE(model.editing());
    const QString id = model.editingText();
    EXPECT_EQ(model.selection(), QSet<QUuid>{*model.editing()});

    model.setQuery(QStringLiteral("nothing like it"));
    EXPECT_EQ(model.visibleRows().size(), 1) << "the edited row always matches";
    model.setHeard(id, QStringLiteral(" Jay Son , jay son,JSON file, ,"));
    model.setWritten(id, QStringLiteral("  JSON "));
    EXPECT_EQ(model.entries().first().triggers, (QStringList{"jay son", "json file"}));
    const auto stored = VoiceTextProcessingOptions::customDictionary(prefs);
    ASSERT_EQ(stored.size(), 1) << "every keystroke stores the typed list";
    EXPECT_EQ(stored.first().replacement, QStringLiteral("JSON"));
    model.commitEditing();
    EXPECT_FALSE(model.editing());

    model.addReplacement();
    model.commitEditing();
    EXPECT_EQ(model.entries().size(), 1) << "a row left empty disappears when its edit ends";
}

TEST_F(Vocabulary, EditingALearnedWordNeverDeletesIt) {
    const WordReplacement gif = word("gif", "GIF");
    learned({gif});
    VocabularyModel model(prefs);
    const QString id = gif.id.toString(QUuid::WithoutBraces);
    model.startEditing(id);
    model.setWritten(id, QString());  // the field is emptied on the way to a new spelling
    model.setWritten(id, QStringLiteral("Gif"));
    model.commitEditing();
    const auto kept = LearnedDictionaryStore(prefs).entries();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().replacement, QStringLiteral("Gif"));

    model.startEditing(id);
    model.setHeard(id, QString());
    model.commitEditing();
    EXPECT_EQ(LearnedDictionaryStore(prefs).entries().size(), 1) << "abandoned half-way: the last valid form stays";
}

TEST_F(Vocabulary, DeletionAsksOnlyForSeveralWordsFromTheKeyOrMenu) {
    const auto a = word("a", "A"), b = word("b", "B"), c = word("c", "C");
    typed({a, b, c});
    learned({word("gif", "GIF")});
    VocabularyModel model(prefs);
    auto idOf = [](const WordReplacement& w) { return w.id.toString(QUuid::WithoutBraces); };

    model.requestRemoval({idOf(a)});
    EXPECT_EQ(model.entries().size(), 2) << "one word goes at once";
    model.requestRemoval({idOf(b), idOf(c)});
    EXPECT_EQ(model.pendingRemovalCount(), 2);
    model.cancelRemoval();
    EXPECT_EQ(model.entries().size(), 2) << "Keep them";
    model.requestRemoval({idOf(b), idOf(c)});
    model.confirmRemoval();
    EXPECT_TRUE(model.entries().isEmpty());
    EXPECT_FALSE(prefs.data(QStringLiteral("voice_custom_dictionary")).has_value());

    const QString learnedID = model.learned().first().id.toString(QUuid::WithoutBraces);
    model.setSelected(learnedID, true, false);
    model.removeSelected();
    EXPECT_EQ(model.pendingRemovalCount(), 0) << "the minus button never asks";
    EXPECT_TRUE(LearnedDictionaryStore(prefs).entries().isEmpty());
}

TEST_F(Vocabulary, ALearnedStoreWriteDuringAnEditIsIgnoredUntilItEnds) {
    learned({word("gif", "GIF")});
    VocabularyModel model(prefs);
    model.addReplacement();
    LearnedDictionaryStore(prefs).save({word("gif", "GIF"), word("png", "PNG")});
    EXPECT_EQ(model.learned().size(), 1);
    model.commitEditing();
    EXPECT_EQ(model.learned().size(), 2);
}
