#include "Corvella/settings/SettingsState.h"
#include "Corvella/settings/SettingsSurfaces.h"
#include "Corvella/settings/ShortcutChoice.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;

namespace {

// "Section: page page | Section: page" as the sidebar lists them.
QString listing(const SettingsState& state) {
    QStringList sections;
    for (SettingsSection section : state.visibleSections()) {
        QStringList pages;
        for (SettingsSurface surface : state.visibleSurfaces(section)) pages << SettingsSurfaces::rawValue(surface);
        sections << SettingsSections::rawValue(section) + QStringLiteral(": ") + pages.join(u' ');
    }
    return sections.join(u" | ");
}

}  // namespace

TEST(SettingsSearch, ListsPagesUnderTheQuery) {
    struct Case {
        const char* query;
        const char* listed;
        std::optional<SettingsSurface> afterReturn;
    };
    const Case cases[] = {
        {"",
         "dictation: dictation languages vocabulary history | writing: rewriting style | meetings: recording calendar "
         "| "
         "library: notes archive capture | you: aboutYou | general: general insights about",
         SettingsSurface::dictation},
        {"  \t ",
         "dictation: dictation languages vocabulary history | writing: rewriting style | meetings: recording calendar "
         "| "
         "library: notes archive capture | you: aboutYou | general: general insights about",
         SettingsSurface::dictation},
        {"azerty", "", std::nullopt},
        {"icloud", "library: notes | general: general", SettingsSurface::notes},
        {"CALENDAR", "meetings: calendar", SettingsSurface::calendar},
        {"lang", "dictation: languages", SettingsSurface::languages},
        {"résumé", "", std::nullopt},
        {"tone", "writing: style", SettingsSurface::style},
        {"  focus ", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SettingsState state;
        state.setSelectedTab(SettingsSurface::about);
        state.setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(listing(state), QString::fromUtf8(c.listed)) << c.query;
        state.selectFirstMatch();
        EXPECT_EQ(state.selectedTab(), c.afterReturn.value_or(SettingsSurface::about)) << c.query;
        EXPECT_EQ(state.query(), QString::fromUtf8(c.query)) << "Return leaves the query";
    }
}

TEST(SettingsSearch, AccentsAndCaseAreIgnoredBothWays) {
    EXPECT_TRUE(standardContains(QStringLiteral("Équipe"), QStringLiteral("equi")));
    EXPECT_TRUE(standardContains(QStringLiteral("equipe"), QStringLiteral("ÉQUI")));
    EXPECT_FALSE(standardContains(QStringLiteral("calendar"), QStringLiteral("calendars")));
}

TEST(SettingsPages, TablesHoldTheirFixedValues) {
    EXPECT_EQ(SettingsSurfaces::fromRaw(QStringLiteral("aboutYou")), SettingsSurface::aboutYou);
    EXPECT_EQ(SettingsSurfaces::fromRaw(QStringLiteral("AboutYou")), std::nullopt);
    for (SettingsSurface s : SettingsSurfaces::all())
        EXPECT_EQ(SettingsSurfaces::fromRaw(SettingsSurfaces::rawValue(s)), s);
    EXPECT_EQ(SettingsSurfaces::keywords(SettingsSurface::notes),
              (QStringList{"backup", "back up", "folder", "iCloud", "location", "storage", "spaces", "Finder"}));
    EXPECT_EQ(SettingsSections::surfaces(SettingsSection::general),
              (QList<SettingsSurface>{SettingsSurface::general, SettingsSurface::insights, SettingsSurface::about}));
    EXPECT_EQ(SettingsSections::surfaces(SettingsSection::you), QList<SettingsSurface>{SettingsSurface::aboutYou});
    EXPECT_TRUE(SettingsSurfaces::hiddenSurfaces().contains(SettingsSurface::keyboard));
    const QColor tint = SettingsSurfaces::tint(SettingsSurface::dictation);
    EXPECT_EQ(tint, srgbColor(127 / 255.0, 180 / 255.0, 245 / 255.0));
    EXPECT_EQ(tint.alphaF(), 1.0f);
    EXPECT_EQ(tint.rgb(), QColor(0x7F, 0xB4, 0xF5).rgb());
}

TEST(SettingsState, WritesOnlyChanges) {
    SettingsState state;
    int pages = 0, queries = 0;
    QObject::connect(&state, &SettingsState::selectedTabChanged, [&] { ++pages; });
    QObject::connect(&state, &SettingsState::queryChanged, [&] { ++queries; });
    state.setSelectedTab(SettingsSurface::dictation);
    state.setQuery(QString());
    state.setSelectedPage(QStringLiteral("Languages"));
    EXPECT_EQ(pages + queries, 0);
    state.setSelectedPage(QStringLiteral("languages"));
    state.setQuery(QStringLiteral("x"));
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(queries, 1);
}

TEST(ShortcutChoices, TitlesCarryTheModifiersName) {
    const std::pair<VoiceModifierKey, const char*> cases[] = {
        {VoiceModifierKey::option, "Alt+K"},
        {VoiceModifierKey::optionLeft, "Alt+K"},
        {VoiceModifierKey::fn, "fn+K"},
        {VoiceModifierKey::shiftRight, "Shift+K"},
        {VoiceModifierKey::controlRight, "Ctrl+K"},
        {VoiceModifierKey::control, "Ctrl+K"},
        {VoiceModifierKey::command, "Super+K"},
        {VoiceModifierKey::commandLeft, "Super+K"},
    };
    for (const auto& [key, title] : cases)
        EXPECT_EQ(ShortcutChoice::choices({QStringLiteral("K")}, key).first().title, QString::fromUtf8(title));
    const auto two = ShortcutChoice::choices({QStringLiteral("K"), QStringLiteral("t")}, VoiceModifierKey::option);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[1], (ShortcutChoice{QStringLiteral("t"), QStringLiteral("t"), QString::fromUtf8("Alt+t")}));
    EXPECT_TRUE(ShortcutChoice::choices({}, VoiceModifierKey::command).isEmpty());
    EXPECT_EQ(ShortcutChoice::selected(two, QStringLiteral("K"))->title, QString::fromUtf8("Alt+K"));
    EXPECT_FALSE(ShortcutChoice::selected(two, QStringLiteral("k")));
    EXPECT_FALSE(ShortcutChoice::selected(two, QString()));
}

TEST(ShortcutChoices, DictationKeyCaps) {
    const std::pair<const char*, const char*> cases[] = {
        {"fn", "fn"},          {"control", "Ctrl"},   {"controlRight", "Ctrl"}, {"option", "Alt"},
        {"optionLeft", "Alt"}, {"command", "Super"},  {"commandLeft", "Super"}, {"shiftRight", "Shift"},
        {"", "Alt"},           {"rightShift", "Alt"},
    };
    for (const auto& [stored, symbol] : cases)
        EXPECT_EQ(ShortcutChoice::modifierSymbol(QString::fromUtf8(stored)), QString::fromUtf8(symbol)) << stored;
}
