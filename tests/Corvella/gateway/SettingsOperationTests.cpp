#include "Corvella/gateway/CatalogueSettings.h"
#include "JSONPrinting.h"
#include "OperationsTesting.h"
#include "TessalineUtils/Preferences.h"

#include <QDateTime>
#include <QTimeZone>
#include <memory>

using corvella::gateway::CatalogueSettings;
using corvella::gateway::JSONValue;
using corvella::gateway::SettingsCatalogue;

namespace {

JSONValue settingsJSON(const char* text) {
    return JSONValue::parse(QByteArray(text));
}

const char* const kSettingsFixture = R"({
  "settings": {
    "mode": {"kind": "enum", "choices": ["light", "dark"], "default": "light"},
    "flag": {"kind": "bool", "default": true},
    "flag.consent": {"kind": "bool", "consent": true},
    "name": {"kind": "string"},
    "chord": {"kind": "string", "check": "chord"},
    "list": {"kind": "json", "check": "strings", "default": []},
    "free": {"kind": "json"},
    "locked": {"kind": "bool", "readOnly": "the app keeps it."},
    "stamp": {"kind": "string"},
    "odd": {"kind": "json", "check": "no-such-check"},
    "kindless": {},
    "both": {"kind": "string"}
  },
  "excluded": {"secret": "it is private.", "both": "never shown.", "number": 5},
  "dictionaries": {"custom": "custom_words", "learned": "voice_learned_dictionary"}
})";

// Settings operations dispatched as the relay sends them, over a private preferences file.
class SettingsOperationsTest : public gatewaytest::OperationsTest {
protected:
    SettingsOperationsTest() {
        catalogue = SettingsCatalogue::parse(kSettingsFixture);
        reopen();
    }
    // A new store over the same file, as the next launch reads it.
    void reopen() {
        settings.reset();
        prefs = std::make_unique<tessaline::Preferences>(tmp.filePath("prefs.conf"));
        settings = std::make_unique<CatalogueSettings>(*prefs, catalogue, [this] { ++posted; });
        ops.library.root = tmp.path();
        ops.settings = settings.get();
    }
    JSONValue get(const QString& key) { return run("get_setting", JSONValue::object({{"key", key}})); }
    QString setRefusal(const QString& key, const JSONValue& value) {
        return refusal("set_setting", JSONValue::object({{"key", key}, {"value", value}}));
    }

    SettingsCatalogue catalogue;
    std::unique_ptr<tessaline::Preferences> prefs;
    std::unique_ptr<CatalogueSettings> settings;
    int posted = 0;
};

TEST(SettingsCatalogueTest, EntriesAreReadMemberByMemberAndBrokenResourcesExposeNothing) {
    const auto catalogue = SettingsCatalogue::parse(kSettingsFixture);
    const auto& kindless = catalogue.settings.at("kindless");
    EXPECT_TRUE(kindless.kind.isEmpty());
    EXPECT_TRUE(kindless.fallback.isNull());
    EXPECT_TRUE(kindless.choices.isEmpty());
    EXPECT_FALSE(kindless.consent);
    EXPECT_EQ(catalogue.settings.at("mode").choices, QStringList({"light", "dark"}));
    EXPECT_TRUE(catalogue.settings.at("flag.consent").consent);
    EXPECT_FALSE(catalogue.excluded.contains("number"));  // not text: dropped

    const auto odd = SettingsCatalogue::parse(R"({"settings": {"a": 3, "b": {"kind": 1, "choices": ["x", 2],
        "consent": "yes", "default": null}}, "excluded": [], "dictionaries": "x"})");
    EXPECT_TRUE(odd.settings.at("a").kind.isEmpty());
    EXPECT_EQ(odd.settings.at("b").choices, QStringList({"x"}));
    EXPECT_FALSE(odd.settings.at("b").consent);
    EXPECT_TRUE(odd.excluded.empty());
    EXPECT_TRUE(odd.dictionaries.empty());

    for (const char* broken : {"", "{", "not json"}) {
        const auto empty = SettingsCatalogue::parse(broken);
        EXPECT_TRUE(empty.settings.empty() && empty.excluded.empty() && empty.dictionaries.empty()) << broken;
    }
}

TEST(SettingsCatalogueTest, TheShippedCatalogueNamesOnlyKnownKindsAndChecks) {
    const auto& shipped = SettingsCatalogue::shipped();
    ASSERT_FALSE(shipped.settings.empty());
    EXPECT_EQ(shipped.dictionaries.size(), 2u);
    for (const auto& [key, row] : shipped.settings) {
        EXPECT_TRUE(QStringList({"bool", "string", "enum", "json"}).contains(row.kind)) << key.toStdString();
        if (row.kind == "enum") {
            EXPECT_TRUE(row.fallback.isNull() || row.choices.contains(*row.fallback.stringIf()))
                << key.toStdString();
        }
        const QString refusal = gatewaytest::refusalOf([&] { CatalogueSettings::runCheck(row.check, JSONValue()); });
        EXPECT_NE(refusal, "unsupported_operation") << key.toStdString();
    }
}

TEST_F(SettingsOperationsTest, KeysOutsideTheSettingsAnswerWhyTheyAreNot) {
    const std::pair<const char*, const char*> cases[] = {
        {"nope", "No setting called nope. list_settings names them."},
        {"secret", "secret is not exposed: it is private."},
        {"custom_words", "custom_words is a word list: use list_dictionary and its siblings."},
        {"both", ""},  // in both maps: exposed
    };
    for (const auto& [key, message] : cases) {
        EXPECT_EQ(refusal("get_setting", JSONValue::object({{"key", key}})), message) << key;
        EXPECT_EQ(setRefusal(key, "x"), message) << key;
    }
    EXPECT_EQ(posted, 1);  // only the write to "both"
}

TEST_F(SettingsOperationsTest, ListIsSortedByKeyAndShowsDefaultsUntilSomethingIsStored) {
    prefs->registerDefaults({{"flag", false}});
    const JSONValue list = run("list_settings");
    ASSERT_TRUE(list.isArray());
    QStringList keys;
    for (const auto& d : *list.arrayIf()) keys << d.stringMember("key");
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    // A registered default is not stored: the catalogue's default shows.
    EXPECT_EQ(get("flag"), settingsJSON(R"({"key":"flag","type":"bool","value":true,"isSet":false,"writable":true})"));
    EXPECT_EQ(get("mode"), settingsJSON(R"({"key":"mode","type":"enum","value":"light","isSet":false,"writable":true,
        "choices":["light","dark"]})"));
    EXPECT_EQ(get("locked"), settingsJSON(R"({"key":"locked","type":"bool","value":null,"isSet":false,
        "writable":false,"readOnly":"the app keeps it."})"));

    const SettingsCatalogue empty;
    CatalogueSettings none(*prefs, empty, {});
    EXPECT_EQ(none.listSettings(), JSONValue(JSONValue::Array{}));
}

TEST_F(SettingsOperationsTest, StoredValuesReadBackInTheirKindAcrossARelaunch) {
    prefs->setValue("flag", false);
    prefs->setValue("stamp", QDateTime(QDate(2026, 3, 1), QTime(8, 30, 5), QTimeZone(3600)));
    prefs->setValue("free", QStringList{"a", "b"});
    prefs->setValue("name", QByteArray("not json"));
    prefs->sync();
    reopen();
    EXPECT_EQ(*get("flag").find("value"), JSONValue(false));  // the file keeps "false" as text
    EXPECT_EQ(*get("stamp").find("value"), JSONValue("2026-03-01T07:30:05Z"));
    EXPECT_TRUE(get("free").find("value")->isNull());
    EXPECT_EQ(*get("free").find("isSet"), JSONValue(true));
    EXPECT_TRUE(get("name").find("value")->isNull());
}

TEST_F(SettingsOperationsTest, WritesTakeOnlyValuesOfTheirKind) {
    struct Case {
        const char* key;
        const char* value;
        const char* refusal;
    };
    const Case cases[] = {
        {"flag", "false", ""},
        {"flag", R"("true")", "flag is true or false."},
        {"flag", "1", "flag is true or false."},
        {"mode", R"("dark")", ""},
        {"mode", R"("Dark")", "mode must be one of light, dark."},
        {"name", "5", "name is text."},
        {"name", "true", "name is text."},
        {"kindless", R"("x")", "kindless is text."},
        {"locked", "true", "locked is read-only: the app keeps it."},
        {"locked", "null", "locked is read-only: the app keeps it."},
        {"list", R"(["a", " "])", "Expected a list of non-empty strings."},
        {"odd", "[]", "unsupported_operation"},
        {"chord", R"("8,x,A")", "Expected keyCode,modifiers,label, as ShortcutChord.stored writes it."},
    };
    int accepted = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(setRefusal(c.key, settingsJSON(c.value)), c.refusal) << c.key << " = " << c.value;
        if (!*c.refusal) ++accepted;
    }
    EXPECT_EQ(posted, accepted);  // once per write, never after a refusal
    EXPECT_EQ(prefs->storedObject("flag"), QVariant(false));
    EXPECT_EQ(prefs->storedObject("mode"), QVariant("dark"));
    EXPECT_FALSE(prefs->storedObject("name"));
}

TEST_F(SettingsOperationsTest, JsonSettingsAreStoredAsCompactTextAndNullClears) {
    const JSONValue answer = run("set_setting", settingsJSON(R"({"key":"free","value":{"b":[1,2.5],"a":"x/y"}})"));
    EXPECT_EQ(prefs->storedObject("free"), QVariant(QByteArray(R"({"a":"x/y","b":[1,2.5]})")));
    EXPECT_EQ(*answer.find("value"), settingsJSON(R"({"a":"x/y","b":[1,2.5]})"));
    run("set_setting", settingsJSON(R"({"key":"free","value":"just text"})"));
    EXPECT_EQ(prefs->storedObject("free"), QVariant(QByteArray(R"("just text")")));

    const JSONValue cleared = run("set_setting", settingsJSON(R"({"key":"free","value":null})"));
    EXPECT_EQ(*cleared.find("isSet"), JSONValue(false));
    EXPECT_FALSE(prefs->storedObject("free"));
}

TEST_F(SettingsOperationsTest, ConsentSettingsNeedTheScope) {
    const JSONValue args = settingsJSON(R"({"key":"flag.consent","value":true})");
    EXPECT_EQ(refusal("set_setting", args), "consent_scope_required");
    EXPECT_EQ(posted, 0);
    testsupport::await(ops.perform("set_setting", args, {"writeConsentSettings"}));
    EXPECT_EQ(prefs->storedObject("flag.consent"), QVariant(true));
}

TEST(SettingsChecksTest, EachCheckTakesItsFormAndRefusesWithItsMessage) {
    const QString list2 = "Expected a list of objects, each with letter, languageCode, displayName as text.";
    const QString languages = "Expected at least one language code, each once, the bare key's language first.";
    const QString style = "Expected {isEnabled, tones, apps}, as get_setting returns it.";
    const QString chord = "Expected keyCode,modifiers,label, as ShortcutChord.stored writes it.";
    const struct {
        const char* check;
        const char* value;
        QString refusal;
    } cases[] = {
        {"chord", R"("8,256,⌥A")", ""},
        {"chord", R"("8,256,a,b")", ""},
        {"chord", R"("8,256,")", chord},
        {"chord", R"("x8,256,A")", chord},
        {"chord", R"("8,,A")", chord},
        {"chord", R"("8,256,A\nB")", chord},
        {"chord", "8", chord},
        {"presetID", R"("0f8fad5b-d9cb-469f-a165-70867728950e")", ""},
        {"presetID", R"("{0f8fad5b-d9cb-469f-a165-70867728950e}")", "Expected a preset id."},
        {"strings", "[]", ""},
        {"strings", R"(["a", 1])", "Expected a list of non-empty strings."},
        {"languages", R"(["en", "de"])", ""},
        {"languages", "[]", languages},
        {"languages", R"(["en", "en"])", languages},
        {"languages", R"(["en", ""])", "Expected a list of non-empty strings."},
        {"devices", "[]", ""},
        {"devices", R"([{"uid":"u","name":5}])", "Expected a list of objects, each with uid, name as text."},
        {"mappings", "[]", ""},
        {"mappings", R"([{"letter":"A","languageCode":"en","displayName":"E"}])", ""},
        {"mappings", R"([{"letter":"A","languageCode":"en"}])", list2},
        {"mappings", R"([{"letter":"a","languageCode":"en","displayName":"E"}])",
         "Each mapping needs its own single uppercase letter, A to Z."},
        {"mappings",
         R"([{"letter":"A","languageCode":"en","displayName":"E"},{"letter":"A","languageCode":"de","displayName":"D"}])",
         "Each mapping needs its own single uppercase letter, A to Z."},
        {"presets", "[]", ""},
        {"presets", R"([{"id":"x","name":"n","instruction":"i"}])", "Each preset id must be a UUID."},
        {"style", R"({"isEnabled":true,"tones":{},"apps":{"mail":["a"]}})", ""},
        {"style", R"({"isEnabled":true,"tones":{}})", style},
        {"style", R"({"isEnabled":true,"tones":{},"apps":{"mail":"a"}})", style},
        {"", "5", ""},
    };
    for (const auto& c : cases) {
        const QString got =
            gatewaytest::refusalOf([&] { CatalogueSettings::runCheck(c.check, settingsJSON(c.value)); });
        EXPECT_EQ(got, c.refusal) << c.check << " " << c.value;
    }
}

}  // namespace
