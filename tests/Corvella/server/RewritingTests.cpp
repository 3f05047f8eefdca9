#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/server/DictationStyle.h"
#include "Corvella/server/EnhancementPolicy.h"
#include "Corvella/server/PromptPreset.h"
#include "Corvella/server/RewriteMode.h"
#include "Corvella/server/ServerConsent.h"
#include "Corvella/server/ServerLaunch.h"
#include "TessalineUtils/Preferences.h"
#include "platform/workspace/DesktopEntries.h"
#include "support/DesktopEntryFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace corvella;

namespace {

struct Prefs {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.conf")};
};

PromptPreset preset(const char* name, const char* instruction = "Do it.", std::optional<QString> letter = {},
                    std::optional<QString> bound = {}) {
    PromptPreset p;
    p.id = QUuid::createUuid();
    p.name = QString::fromUtf8(name);
    p.instruction = QString::fromUtf8(instruction);
    p.shortcut = letter;
    p.boundBundleIdentifier = bound;
    return p;
}

QStringList names(const QList<PromptPreset>& list) {
    QStringList out;
    for (const auto& p : list) out << p.name;
    return out;
}

}  // namespace

TEST(PromptPreset, InstructionsGetTheGuardAndExtras) {
    PromptPreset p = preset("x", "  Fix it. \n");
    EXPECT_EQ(p.fullInstruction(), QStringLiteral("Fix it. ") + PromptPreset::transcriptGuard);
    EXPECT_EQ(PromptPreset::transcriptGuard.size(), 275);
    EXPECT_EQ(preset("x", " \n ").fullInstruction(), QString());
    EXPECT_EQ(preset("x", "").appendingInstruction(QStringLiteral(" More. ")).instruction, QStringLiteral("More."));
    EXPECT_EQ(p.appendingInstruction(QString()), p);
    EXPECT_EQ(p.appendingInstruction(QStringLiteral("More.")).instruction, QStringLiteral("Fix it. More."));
}

TEST(PromptPreset, ShortcutLetters) {
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {QStringLiteral("k "), QStringLiteral("K")}, {QStringLiteral("\tg"), QStringLiteral("G")},
        {QStringLiteral("ß"), std::nullopt},         {QStringLiteral("ab"), std::nullopt},
        {QStringLiteral("7"), std::nullopt},         {QStringLiteral("é"), std::nullopt},
        {QStringLiteral("k\n"), std::nullopt},       {std::nullopt, std::nullopt},
    };
    for (const auto& [stored, letter] : cases) {
        PromptPreset p = preset("x");
        p.shortcut = stored;
        EXPECT_EQ(p.shortcutLetter(), letter) << stored.value_or(QStringLiteral("<none>")).toStdString();
    }
    QList<PromptPreset> list{preset("a", "", QStringLiteral("K")), preset("b", "", QStringLiteral("k"))};
    EXPECT_EQ(PromptPreset::letterMap(list).value(QStringLiteral("K")), list[1].id);
}

TEST(PromptPreset, StoredBytesAreExact) {
    PromptPreset p;
    p.id = QUuid(QStringLiteral("{0e5c4b6a-1f2d-4c3b-9a8e-7d6c5b4a3f21}"));
    p.name = QStringLiteral("Mine");
    p.instruction = QStringLiteral("Use a/b.");
    p.sample = PromptPreset::Sample{QStringLiteral("x"), QStringLiteral("y")};
    p.shortcut = QStringLiteral("m");
    PromptPreset bare;
    bare.id = QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000000A}"));
    bare.boundBundleIdentifier = QStringLiteral("org.example");
    bare.usesDeepModel = true;
    const QByteArray expected =
        "[{\"id\":\"0E5C4B6A-1F2D-4C3B-9A8E-7D6C5B4A3F21\",\"name\":\"Mine\",\"instruction\":\"Use a\\/b.\","
        "\"prompt\":\"Use a\\/b. " +
        PromptPreset::transcriptGuard.toUtf8() +
        "\",\"sample\":{\"before\":\"x\",\"after\":\"y\"},\"usesDeepModel\":false,\"shortcut\":\"m\"},"
        "{\"id\":\"00000000-0000-0000-0000-00000000000A\",\"name\":\"\",\"instruction\":\"\",\"prompt\":\"\","
        "\"boundBundleIdentifier\":\"org.example\",\"usesDeepModel\":true}]";
    EXPECT_EQ(PromptPreset::encodeList({p, bare}), expected);
    const auto decoded = PromptPreset::decodeList(expected);
    EXPECT_TRUE(decoded.complete);
    EXPECT_EQ(decoded.presets, (QList<PromptPreset>{p, bare}));
}

TEST(PromptPreset, LegacyFormsDecode) {
    const QByteArray stored = R"([
        {"name":"Rules","rules":[{"text":"  first  "},{"text":"locked","isLocked":true},{"text":"off","isEnabled":false}]},
        {"id":"0E5C4B6A-1F2D-4C3B-9A8E-7D6C5B4A3F21","name":"Old","prompt":"Old prompt"},
        {"name":"Slack message","instruction":"Rewrite as a short, direct Slack message. No greeting, no sign-off."},
        {"name":"Slack message","instruction":"Edited."},
        {"name":"Nulls","instruction":null,"symbol":null,"usesDeepModel":null}
    ])";
    const auto decoded = PromptPreset::decodeList(stored);
    ASSERT_TRUE(decoded.complete);
    const auto list = PromptPreset::renameLegacyBuiltIns(decoded.presets);
    EXPECT_EQ(list[0].instruction, QStringLiteral("first"));
    EXPECT_EQ(list[1].instruction, QStringLiteral("Old prompt"));
    EXPECT_EQ(names(list).mid(2, 2), (QStringList{QStringLiteral("Message"), QStringLiteral("Slack message")}));
    EXPECT_EQ(list[4].instruction, QString());
    // No stored id: a new one at every load.
    EXPECT_NE(PromptPreset::decodeList(stored).presets[0].id, decoded.presets[0].id);
    // A prompt-only preset writes its text back as "instruction" and the guarded "prompt".
    const QJsonObject written = QJsonDocument::fromJson(PromptPreset::encodeList({list[1]})).array()[0].toObject();
    EXPECT_EQ(written.value(QStringLiteral("instruction")).toString(), QStringLiteral("Old prompt"));
    EXPECT_EQ(written.value(QStringLiteral("prompt")).toString(),
              QStringLiteral("Old prompt ") + PromptPreset::transcriptGuard);
}

TEST(PromptPreset, OneBrokenPresetCostsOnlyItselfAndIsKeptAside) {
    Prefs p;
    const QByteArray stored = R"([{"name":"Keep","instruction":"A"},{"name":7},{"id":"not-a-uuid","name":"Bad"},
        {"name":"Also","sample":{"before":"x"}},{"name":"Second","instruction":"B"}])";
    p.prefs.setValue(QStringLiteral("enhancement_presets"), stored);
    EXPECT_EQ(names(PromptPreset::loadAll(p.prefs)), (QStringList{QStringLiteral("Keep"), QStringLiteral("Second")}));
    PromptPreset::saveAll(p.prefs, PromptPreset::loadAll(p.prefs));
    EXPECT_EQ(p.prefs.data(QStringLiteral("enhancement_presets.unreadable")), stored);
    EXPECT_EQ(names(PromptPreset::loadAll(p.prefs)), (QStringList{QStringLiteral("Keep"), QStringLiteral("Second")}));
    // A list that reads whole is not set aside again.
    p.prefs.remove(QStringLiteral("enhancement_presets.unreadable"));
    PromptPreset::saveAll(p.prefs, PromptPreset::loadAll(p.prefs));
    EXPECT_FALSE(p.prefs.data(QStringLiteral("enhancement_presets.unreadable")));
}

TEST(PromptPreset, BuiltInsFollowTheLanguagesAndKeepTheirIds) {
    Prefs p;
    const QStringList seven{"Grammar", "Simplify", "Professional", "Message", "Email", "Commit", "Bullet"};
    EXPECT_EQ(names(PromptPreset::builtIns(p.prefs)), seven);
    p.prefs.setValue(QStringLiteral("dictation_languages"), QByteArray(R"(["en","ja"])"));
    QStringList eight = seven;
    eight.insert(2, QStringLiteral("敬語"));
    EXPECT_EQ(names(PromptPreset::builtIns(p.prefs)), eight);
    EXPECT_EQ(PromptPreset::letterMap(PromptPreset::builtIns(p.prefs)).keys(),
              (QStringList{QStringLiteral("G"), QStringLiteral("K"), QStringLiteral("P"), QStringLiteral("S")}));
    // Stable across processes: derived from the name, so a chosen default survives a relaunch.
    EXPECT_EQ(PromptPreset::builtIns(p.prefs)[0].id,
              QUuid::createUuidV5(QUuid(QStringLiteral("{6B1C7F2E-93A4-4D0B-8E55-2C4F7A9D1E30}")),
                                  QStringLiteral("Grammar")));
    p.prefs.setValue(QStringLiteral("default_preset_id"),
                     PromptPreset::builtIns(p.prefs)[3].id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(PromptPreset::defaultPreset(p.prefs, PromptPreset::loadAll(p.prefs))->name,
              QStringLiteral("Professional"));
    // Empty stored array reads as the built-ins.
    p.prefs.setValue(QStringLiteral("enhancement_presets"), QByteArray("[]"));
    EXPECT_EQ(PromptPreset::loadAll(p.prefs).size(), 8);
}

TEST(PromptPreset, DefaultAndRestore) {
    Prefs p;
    const auto bound = preset("Bound", "x", std::nullopt, QStringLiteral("org.a"));
    const auto first = preset("First");
    p.prefs.setValue(QStringLiteral("default_preset_id"), bound.id.toString());
    EXPECT_EQ(PromptPreset::defaultPreset(p.prefs, {bound, first})->name, QStringLiteral("First"));
    EXPECT_EQ(PromptPreset::defaultPreset(p.prefs, {bound})->name, QStringLiteral("Bound"));
    EXPECT_FALSE(PromptPreset::defaultPreset(p.prefs, {}));

    const auto builtIns = PromptPreset::builtIns(p.prefs);
    const QList<PromptPreset> mine{preset("Email")};
    const auto restored = PromptPreset::restoringBuiltIns(mine, builtIns, {QStringLiteral("G")});
    EXPECT_EQ(names(restored),
              (QStringList{"Email", "Grammar", "Simplify", "Professional", "Message", "Commit", "Bullet"}));
    EXPECT_FALSE(restored[1].shortcut);
    EXPECT_EQ(restored[2].shortcutLetter(), QStringLiteral("S"));
    EXPECT_NE(restored[1].id, builtIns[0].id);
}

TEST(PromptPreset, SavingAnnouncesOnlyLetterChanges) {
    Prefs p;
    QSignalSpy spy(&LetterBindingNotices::shared(), &LetterBindingNotices::letterBindingsDidChange);
    QList<PromptPreset> list{preset("A", "x", QStringLiteral("A")), preset("B")};
    PromptPreset::saveAll(p.prefs, list);
    EXPECT_EQ(spy.count(), 1);  // built-ins' letters before
    list[0].name = QStringLiteral("Renamed");
    list[1].instruction = QStringLiteral("Other");
    PromptPreset::saveAll(p.prefs, list);
    EXPECT_EQ(spy.count(), 1);
    list[0].shortcut = QStringLiteral("Z");
    PromptPreset::saveAll(p.prefs, list);
    EXPECT_EQ(spy.count(), 2);
    list.removeFirst();
    PromptPreset::saveAll(p.prefs, list);
    EXPECT_EQ(spy.count(), 3);
}

TEST(DictationStyle, StandardCategoriesTonesAndApps) {
    Prefs p;
    DictationStyle s = DictationStyle::load(p.prefs);
    EXPECT_EQ(s, DictationStyle::standard());
    EXPECT_FALSE(s.isEnabled);
    EXPECT_EQ(s.category(QStringLiteral("org.mozilla.Thunderbird")), StyleCategory::email);
    EXPECT_EQ(s.category(std::nullopt), StyleCategory::other);
    s.tones[QStringLiteral("personal")] = QStringLiteral("excited");
    s.tones[QStringLiteral("work")] = QStringLiteral("veryCasual");
    s.tones[QStringLiteral("email")] = QStringLiteral("casual");
    EXPECT_EQ(s.tone(StyleCategory::personal), StyleTone::formal);
    EXPECT_EQ(s.tone(StyleCategory::work), StyleTone::formal);
    EXPECT_EQ(s.tone(StyleCategory::email), StyleTone::casual);
    s.apps[QStringLiteral("work")].append(QStringLiteral("discord"));
    EXPECT_EQ(s.category(QStringLiteral("discord")), StyleCategory::personal);

    // A stored style without "apps" is unreadable as a whole.
    p.prefs.setValue(QStringLiteral("dictation_style"), QByteArray(R"({"isEnabled":true,"tones":{}})"));
    EXPECT_EQ(DictationStyle::load(p.prefs), DictationStyle::standard());
    DictationStyle::save(p.prefs, s);
    EXPECT_EQ(DictationStyle::load(p.prefs), s);
    EXPECT_TRUE(p.prefs.data(QStringLiteral("dictation_style.unreadable")));
}

TEST(DictationStyle, AssignAndRemoveApps) {
    DictationStyle s = DictationStyle::standard();
    s.apps[QStringLiteral("email")] = {QStringLiteral("z.app"), QStringLiteral("a.app")};
    s.apps[QStringLiteral("work")].append(QStringLiteral("z.app"));
    s.assignApp(QStringLiteral("z.app"), StyleCategory::email);
    EXPECT_EQ(s.bundleIdentifiers(StyleCategory::email), (QStringList{"z.app", "a.app"}));  // untouched
    EXPECT_FALSE(s.bundleIdentifiers(StyleCategory::work).contains(QStringLiteral("z.app")));
    s.assignApp(QStringLiteral("B.app"), StyleCategory::other);
    s.assignApp(QStringLiteral("a.app"), StyleCategory::other);
    EXPECT_EQ(s.bundleIdentifiers(StyleCategory::other), (QStringList{"B.app", "a.app"}));
    EXPECT_FALSE(s.bundleIdentifiers(StyleCategory::email).contains(QStringLiteral("a.app")));
    s.removeApp(QStringLiteral("B.app"), StyleCategory::other);
    s.removeApp(QStringLiteral("a.app"), StyleCategory::other);
    EXPECT_TRUE(s.apps.contains(QStringLiteral("other")));
    EXPECT_TRUE(s.bundleIdentifiers(StyleCategory::other).isEmpty());
}

TEST(DictationStyle, StylePresetSentences) {
    DictationStyle s = DictationStyle::standard();
    EXPECT_FALSE(s.stylePreset(std::nullopt));
    s.isEnabled = true;
    const auto other = s.stylePreset(std::nullopt);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->instruction.startsWith(QStringLiteral("Capitalise sentences and proper nouns. Use full")));
    EXPECT_TRUE(other->instruction.endsWith(QStringLiteral("Do not add anything they did not say.")));
    const auto mail = s.stylePreset(QStringLiteral("org.mozilla.Thunderbird"));
    EXPECT_EQ(mail->name, QStringLiteral("Email / Formal."));
    EXPECT_TRUE(mail->instruction.startsWith(QStringLiteral("The text is the body of an email.")));
    EXPECT_NE(mail->id, s.stylePreset(QStringLiteral("org.mozilla.Thunderbird"))->id);
    EXPECT_EQ(StyleCategories::example(StyleCategory::personal, StyleTone::excited),
              StyleCategories::example(StyleCategory::personal, StyleTone::veryCasual));
}

TEST(Settings, CleanupLevelAndRewriteModeReadExactValues) {
    Prefs p;
    EXPECT_EQ(AutoCleanupLevels::current(p.prefs), AutoCleanupLevel::light);
    p.prefs.setValue(QStringLiteral("auto_cleanup_level"), QStringLiteral("Medium"));
    EXPECT_EQ(AutoCleanupLevels::current(p.prefs), AutoCleanupLevel::light);
    p.prefs.setValue(QStringLiteral("auto_cleanup_level"), QStringLiteral("medium"));
    EXPECT_EQ(AutoCleanupLevels::current(p.prefs), AutoCleanupLevel::medium);
    EXPECT_EQ(RewriteModes::current(p.prefs), RewriteMode::onDemand);
    p.prefs.setValue(QStringLiteral("rewrite_mode"), QStringLiteral("everytime"));
    EXPECT_EQ(RewriteModes::current(p.prefs), RewriteMode::onDemand);
    p.prefs.setValue(QStringLiteral("rewrite_mode"), QStringLiteral("everyTime"));
    EXPECT_EQ(RewriteModes::current(p.prefs), RewriteMode::everyTime);
}

TEST(EnhancementPolicy, BlocklistDefaultsAndStorage) {
    Prefs p;
    EXPECT_EQ(EnhancementPolicy::loadBlocklist(p.prefs), EnhancementPolicy::defaultBlocklist());
    {
        auto policy = EnhancementPolicy::fromSettings(p.prefs);
        for (const QString& id : EnhancementPolicy::defaultBlocklist()) policy->unblock(id);
    }
    EXPECT_EQ(p.prefs.data(QStringLiteral("enhancement_blocklist")), QByteArray("[]"));
    EXPECT_TRUE(EnhancementPolicy::fromSettings(p.prefs)->blocklist().isEmpty());
    p.prefs.setValue(QStringLiteral("enhancement_blocklist"), QByteArray(R"([1,2])"));
    EXPECT_EQ(EnhancementPolicy::loadBlocklist(p.prefs), EnhancementPolicy::defaultBlocklist());
}

TEST(EnhancementPolicy, ResolvesPresetsInRuleOrder) {
    Prefs p;
    const auto a = preset("A", "a", std::nullopt, QStringLiteral("org.app"));
    const auto b = preset("B", "b", std::nullopt, QStringLiteral("org.app"));
    const auto c = preset("C");
    const auto d = preset("D");
    PromptPreset::saveAll(p.prefs, {a, b, c, d});
    EnhancementPolicy policy(p.prefs, true, {});
    p.prefs.setValue(QStringLiteral("default_preset_id"), a.id.toString());
    struct Case {
        std::optional<QUuid> requested;
        std::optional<QString> app;
        bool styleOn;
        QString expected;
    } cases[] = {
        {d.id, QStringLiteral("org.app"), true, "D"},
        {QUuid::createUuid(), QStringLiteral("org.app"), true, "A"},  // a deleted preset is ignored
        {std::nullopt, QStringLiteral("org.app"), false, "A"},        // the earlier bound preset wins
        {std::nullopt, QStringLiteral("org.other"), false, "C"},      // a bound default is never the default
        {std::nullopt, std::nullopt, true, "Other / Formal."},
        {std::nullopt, QStringLiteral("org.mozilla.Thunderbird"), true, "Email / Formal."},
    };
    for (const Case& c : cases) {
        DictationStyle style = DictationStyle::standard();
        style.isEnabled = c.styleOn;
        DictationStyle::save(p.prefs, style);
        EXPECT_EQ(policy.resolvePreset(c.requested, c.app).name, c.expected);
    }
    PromptPreset::saveAll(p.prefs, {a, b});
    DictationStyle::save(p.prefs, DictationStyle::standard());
    EXPECT_EQ(policy.resolvePreset(std::nullopt, QStringLiteral("org.x")).name, QStringLiteral("A"));
}

TEST(EnhancementPolicy, AnAppChosenByItsDesktopIdIsKnownByItsWindowClass) {
    // "Choose an app…" keeps the desktop-file id; a window that names no desktop file is known by its class.
    testsupport::IsolatedHome home;
    ASSERT_TRUE(testsupport::writeDesktopEntry(qEnvironmentVariable("XDG_DATA_HOME"),
                                               QStringLiteral("debian-xterm.desktop"),
                                               "Name=XTerm\nStartupWMClass=XTerm\n"));

    Prefs p;
    PromptPreset::saveAll(p.prefs, {preset("Terse", "a", std::nullopt, QStringLiteral("debian-xterm")), preset("C")});
    DictationStyle style = DictationStyle::standard();
    style.assignApp(QStringLiteral("debian-xterm"), StyleCategory::work);
    DictationStyle::save(p.prefs, style);
    EnhancementPolicy policy(p.prefs, true, {});

    EXPECT_EQ(policy.resolvePreset(std::nullopt, QStringLiteral("XTerm")).name, QStringLiteral("Terse"));
    EXPECT_EQ(style.category(QStringLiteral("XTerm")), StyleCategory::work);
    EXPECT_EQ(style.category(QStringLiteral("Xterm-Like")), StyleCategory::other);
}

TEST(DictationStyle, ShippedListsKnowLinuxApplicationsByEntryAndWindowClass) {
    // Installed as the distribution packages install them: a window may give only its class.
    testsupport::IsolatedHome home;
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_TRUE(testsupport::writeDesktopEntry(data, "thunderbird.desktop", "Name=Thunderbird\n"));
    ASSERT_TRUE(testsupport::writeDesktopEntry(data, "org.keepassxc.KeePassXC.desktop",
                                               "Name=KeePassXC\nStartupWMClass=KeePassXC\n"));
    ASSERT_TRUE(testsupport::writeDesktopEntry(data, "1password.desktop", "Name=1Password\n"));
    const DictationStyle style = DictationStyle::standard();
    const struct {
        QString app;
        StyleCategory category;
    } styles[] = {
        {"Thunderbird", StyleCategory::email},
        {"org.mozilla.Thunderbird", StyleCategory::email},
        {"org.gnome.Evolution", StyleCategory::email},
        {"com.slack.Slack", StyleCategory::work},
        {"teams-for-linux", StyleCategory::work},
        {"org.signal.Signal", StyleCategory::personal},
        {"org.telegram.desktop", StyleCategory::personal},
        {"org.gnome.TextEditor", StyleCategory::other},
    };
    for (const auto& c : styles) EXPECT_EQ(style.category(c.app), c.category) << qPrintable(c.app);
    for (const QString& window : QStringList{"KeePassXC", "1Password", "com.bitwarden.desktop", "bitwarden"})
        EXPECT_TRUE(platform::DesktopEntries::namesOneOf(window, EnhancementPolicy::defaultBlocklist()))
            << qPrintable(window);
    EXPECT_FALSE(
        platform::DesktopEntries::namesOneOf(QStringLiteral("Thunderbird"), EnhancementPolicy::defaultBlocklist()));
}

TEST(DictationNeighbours, ReadTheStoredSettings) {
    Prefs p;
    DictationNeighbours n;
    PromptPreset::saveAll(p.prefs, {preset("A", "x", QStringLiteral(" q"))});
    p.prefs.setValue(QStringLiteral("voice_translation_mappings"),
                     QByteArray(R"([{"letter":"E","languageCode":"es","displayName":"Spanish"}])"));
    p.prefs.setValue(QStringLiteral("rewrite_mode"), QStringLiteral("everyTime"));
    installDictationNeighbours(n, p.prefs, nullptr);
    ASSERT_EQ(n.presets().size(), 1u);
    EXPECT_EQ(n.presets()[0].shortcutLetter, QStringLiteral("Q"));
    ASSERT_EQ(n.translationMappings().size(), 1u);
    EXPECT_EQ(n.translationMappings()[0].languageCode, QStringLiteral("es"));
    EXPECT_TRUE(n.everyDictationRewritten());
    EXPECT_EQ(n.blocklist(), EnhancementPolicy::defaultBlocklist());
}

TEST(ServerConsent, NothingIsAllowedUntilTheUserAgreedPerPurpose) {
    using Purpose = EnhancementClient::Purpose;
    Prefs p;
    const auto allows = ServerConsent(p.prefs).check();
    for (Purpose purpose : EnhancementClient::allPurposes) EXPECT_FALSE(allows(purpose));
    p.prefs.setValue(QStringLiteral("enhancement_enabled"), true);
    EXPECT_TRUE(allows(Purpose::rewrite));
    ServerConsent(p.prefs).grant(Purpose::ask);
    EXPECT_TRUE(allows(Purpose::ask));
    EXPECT_FALSE(allows(Purpose::summaries));
    ServerConsent(p.prefs).revoke(Purpose::ask);
    EXPECT_FALSE(allows(Purpose::ask));
}
