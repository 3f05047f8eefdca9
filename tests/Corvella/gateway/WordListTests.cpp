#include "Corvella/gateway/CatalogueSettings.h"
#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "JSONPrinting.h"
#include "OperationsTesting.h"
#include "TessalineUtils/Preferences.h"

#include <memory>

using corvella::gateway::CatalogueSettings;
using corvella::gateway::JSONValue;
using corvella::gateway::SettingsCatalogue;
using tessaline::WordReplacement;

namespace {

JSONValue wordListJSON(const char* text) {
    return JSONValue::parse(QByteArray(text));
}

// Word-list operations dispatched as the relay sends them, over a private preferences file.
class WordListTest : public gatewaytest::OperationsTest {
protected:
    WordListTest() {
        catalogue = SettingsCatalogue::parse(
            R"({"dictionaries": {"custom": "custom_words", "learned": "voice_learned_dictionary"}})");
        prefs = std::make_unique<tessaline::Preferences>(tmp.filePath("prefs.conf"));
        settings = std::make_unique<CatalogueSettings>(*prefs, catalogue, [this] { ++posted; });
        ops.library.root = tmp.path();
        ops.settings = settings.get();
    }
    QList<WordReplacement> storedCustom() const {
        const auto data = prefs->data("custom_words");
        return data ? tessaline::decodeWordReplacements(*data).value_or(QList<WordReplacement>{})
                    : QList<WordReplacement>{};
    }

    SettingsCatalogue catalogue;
    std::unique_ptr<tessaline::Preferences> prefs;
    std::unique_ptr<CatalogueSettings> settings;
    int posted = 0;
};

TEST_F(WordListTest, CustomEntriesAreAddedUpdatedAndRemovedInPlace) {
    run("add_dictionary_entry", wordListJSON(R"({"triggers":"first","replacement":"One"})"));
    const JSONValue added = run("add_dictionary_entry", wordListJSON(R"({"triggers":"cor vella, corvela",
        "replacement":"Corvella"})"));
    const QString id = added.stringMember("id");
    EXPECT_EQ(id, id.toUpper());
    EXPECT_TRUE(CatalogueSettings::isPlainUuid(id));
    EXPECT_EQ(*added.find("triggers"), wordListJSON(R"(["cor vella","corvela"])"));
    ASSERT_EQ(storedCustom().size(), 2);
    EXPECT_EQ(storedCustom().last().replacement, "Corvella");  // appended

    // Only the replacement changes; a lower-case id finds the entry; the position is kept.
    const JSONValue updated =
        run("update_dictionary_entry", JSONValue::object({{"entry_id", id.toLower()}, {"replacement", "CORVELLA"}}));
    EXPECT_EQ(*updated.find("triggers"), wordListJSON(R"(["cor vella","corvela"])"));
    EXPECT_EQ(storedCustom().last().replacement, "CORVELLA");
    const JSONValue listed = run("list_dictionary");  // no name: the custom list
    EXPECT_EQ(listed, run("list_dictionary", wordListJSON(R"({"dictionary":"custom"})")));
    ASSERT_EQ(listed.arrayIf()->size(), 2u);
    EXPECT_EQ(listed.arrayIf()->back(), updated);
    EXPECT_EQ(posted, 3);

    for (const auto& entry : storedCustom())
        run("remove_dictionary_entry", JSONValue::object({{"entry_id", entry.id.toString(QUuid::WithoutBraces)}}));
    EXPECT_FALSE(prefs->storedObject("custom_words"));  // the last removal drops the key
    EXPECT_EQ(posted, 5);
}

TEST_F(WordListTest, RefusalsChangeAndPostNothing) {
    run("add_dictionary_entry", wordListJSON(R"({"triggers":["kept", 7],"replacement":"Kept"})"));
    const QString id = storedCustom().first().id.toString(QUuid::WithoutBraces);
    EXPECT_EQ(storedCustom().first().triggers, QStringList({"kept"}));
    posted = 0;
    const QByteArray before = *prefs->data("custom_words");
    const std::pair<QString, JSONValue> cases[] = {
        {"An entry needs at least one trigger and a replacement.",
         wordListJSON(R"({"op":"add","dictionary":"other","replacement":"x"})")},
        {"An entry needs at least one trigger and a replacement.",
         wordListJSON(R"({"op":"add","triggers":"a","replacement":""})")},
        {"dictionary must be custom or learned.", wordListJSON(R"({"op":"add","dictionary":null,"triggers":"a",
         "replacement":"b"})")},
        {"dictionary must be custom or learned.", wordListJSON(R"({"op":"list","dictionary":"Custom"})")},
        {"An entry needs at least one trigger and a replacement. Remove it instead.",
         JSONValue::object({{"op", "update"}, {"entry_id", id}, {"triggers", nullptr}})},
        {"No dictionary entry 0F8FAD5B-D9CB-469F-A165-70867728950E.",
         wordListJSON(R"({"op":"update","entry_id":"0F8FAD5B-D9CB-469F-A165-70867728950E","replacement":"x"})")},
        {"No dictionary entry {" + id + "}.", JSONValue::object({{"op", "remove"}, {"entry_id", "{" + id + "}"}})},
    };
    for (const auto& [message, args] : cases) {
        const QString op = args.stringMember("op");
        const QString name = op == "list" ? "list_dictionary" : op + "_dictionary_entry";
        EXPECT_EQ(refusal(name, args), message) << name.toStdString();
    }
    EXPECT_EQ(*prefs->data("custom_words"), before);
    EXPECT_EQ(posted, 0);
}

TEST_F(WordListTest, LearnedEntriesGoThroughTheLearningStore) {
    corvella::LearnedDictionaryStore store(*prefs);
    store.save({WordReplacement(QUuid::createUuid(), {"teh"}, "the"),
                WordReplacement(QUuid::createUuid(), {"quickly"}, "quick")});
    const JSONValue list = run("list_dictionary", wordListJSON(R"({"dictionary":"learned"})"));
    ASSERT_EQ(list.arrayIf()->size(), 2u);

    // "quick" is learned to replace "quickly": teaching the reverse takes that entry back.
    EXPECT_EQ(refusal("add_dictionary_entry",
                      wordListJSON(R"({"dictionary":"learned","triggers":"quick","replacement":"quickly"})")),
              "Nothing was learned: quickly was a learned trigger, so it was taken back instead.");
    EXPECT_EQ(store.entries().size(), 1);
    EXPECT_EQ(posted, 1);  // what the store did stays done and is announced

    const QString id = list.arrayIf()->at(0).stringMember("id");
    const JSONValue updated =
        run("update_dictionary_entry",
            JSONValue::object(
                {{"dictionary", "learned"}, {"entry_id", id}, {"triggers", JSONValue::array({"teh", "hte"})}}));
    EXPECT_EQ(store.entries().first().triggers, QStringList({"teh", "hte"}));
    run("remove_dictionary_entry", JSONValue::object({{"dictionary", "learned"}, {"entry_id", id}}));
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_EQ(posted, 3);
    EXPECT_FALSE(prefs->storedObject("custom_words"));
}

}  // namespace
