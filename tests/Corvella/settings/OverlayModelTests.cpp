#include "Corvella/server/DictationLanguages.h"
#include "Corvella/settings/OverlayModel.h"
#include "TessalineUtils/Preferences.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace corvella;

TEST(OverlayModel, ExternalDisplaysFollowTheBuiltInChoiceUntilTheyHaveTheirOwn) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + QStringLiteral("/prefs.conf"));
    OverlayModel model(prefs, {true, false}, [](const QString&) { return true; });
    struct Case {
        std::optional<const char*> builtIn, external;
        const char* shownBuiltIn;
        const char* shownExternal;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "caret", "caret"},
        {"notch", std::nullopt, "notch", "top"},
        {"bottom", "", "bottom", "bottom"},
        {"top", "sideways", "top", "top"},
        {"top", "caret", "top", "caret"},
    };
    for (const Case& c : cases) {
        prefs.remove(QStringLiteral("indicator_placement"));
        prefs.remove(QStringLiteral("indicator_placement_external"));
        if (c.builtIn) prefs.setValue(QStringLiteral("indicator_placement"), QString::fromLatin1(*c.builtIn));
        if (c.external) prefs.setValue(QStringLiteral("indicator_placement_external"), QString::fromLatin1(*c.external));
        EXPECT_EQ(model.placement(QStringLiteral("builtIn")), QString::fromLatin1(c.shownBuiltIn));
        EXPECT_EQ(model.placement(QStringLiteral("external")), QString::fromLatin1(c.shownExternal));
    }
    model.setPlacement(QStringLiteral("external"), QStringLiteral("bottom"));
    EXPECT_EQ(prefs.string(QStringLiteral("indicator_placement")), QStringLiteral("top")) << "built-in left alone";
    EXPECT_EQ(model.displays().size(), 2);
    EXPECT_EQ(OverlayModel(prefs, {}, {}).displays().size(), 1) << "no screen: the built-in kind alone";
}

TEST(OverlayModel, MaterialAndLivePreviewWarning) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + QStringLiteral("/prefs.conf"));
    OverlayModel model(prefs, {true}, [](const QString& code) { return code == QStringLiteral("en"); });
    for (const char* stored : {"dark", "", "chrome", "black"}) {
        prefs.setValue(QStringLiteral("indicator_material"), QString::fromLatin1(stored));
        EXPECT_EQ(model.material(), QStringLiteral("black")) << stored;
    }
    model.setMaterial(QStringLiteral("glass"));
    EXPECT_EQ(model.material(), QStringLiteral("glass"));

    EXPECT_TRUE(model.livePreviewNote().isEmpty()) << "English alone previews";
    prefs.setValue(QStringLiteral("dictation_languages"), QByteArray(R"(["ja","en","fr"])"));
    const QString note = model.livePreviewNote();
    const QString french = DictationLanguages::displayName(QStringLiteral("fr"));
    const QString japanese = DictationLanguages::displayName(QStringLiteral("ja"));
    EXPECT_TRUE(note.startsWith(QStringLiteral("Not available in ")) && note.endsWith(u'.')) << note.toStdString();
    EXPECT_GE(note.indexOf(french), 0) << note.toStdString();
    EXPECT_LT(note.indexOf(french), note.indexOf(japanese)) << "in offered order: " << note.toStdString();
    EXPECT_FALSE(note.contains(QStringLiteral("English")));
}
