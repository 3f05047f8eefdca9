#include "Corvella/server/DictationLanguages.h"
#include "Corvella/settings/MiniDesktopLayout.h"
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

TEST(OverlayModel, RowsFollowDisplaysPluggedInAndOutWhileOpen) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + QStringLiteral("/prefs.conf"));
    OverlayModel model(prefs, {true}, [](const QString&) { return true; });
    int changes = 0;
    QObject::connect(&model, &OverlayModel::changed, [&] { ++changes; });
    auto kinds = [&] {
        QStringList out;
        for (const QVariant& d : model.displays()) out << d.toMap().value(QStringLiteral("kind")).toString();
        return out;
    };
    model.setScreens({true, false});
    EXPECT_EQ(kinds(), (QStringList{QStringLiteral("builtIn"), QStringLiteral("external")}));
    EXPECT_EQ(changes, 1);
    model.setScreens({true, false});
    EXPECT_EQ(changes, 1) << "the same screens again change nothing";
    model.setScreens({false});
    EXPECT_EQ(kinds(), QStringList{QStringLiteral("external")});
    EXPECT_EQ(changes, 2);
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

TEST(MiniDesktop, TheMiniatureSitsWhereThePlacementPutsIt) {
    using L = corvella::MiniDesktopLayout;
    const L::Geometry caret = L::compute(u"caret"_qs, u"builtIn"_qs, 320, false);
    EXPECT_DOUBLE_EQ(caret.height, 200);
    EXPECT_DOUBLE_EQ(caret.miniatureWidth, 160);
    EXPECT_NEAR(caret.pillHeight, 28.44, 0.01);
    // Just below the caret, centred on it, the margin a 3.5 % of the height.
    EXPECT_DOUBLE_EQ(caret.centre.x(), caret.caret.center().x());
    EXPECT_NEAR(caret.centre.y() - caret.pillHeight / 2 - caret.caret.bottom(), 200 * 0.035, 1e-9);
    EXPECT_GT(caret.caret.left(), caret.window.left() + caret.window.width() * 0.43) << "after the third line";

    struct Case {
        const char* placement;
        const char* display;
        bool notchScreen;
        double centreY;  // with W = 320, Hd = 200
        bool housing;
    };
    const double hm = 160.0 * 8 / 45;
    const Case cases[] = {
        {"top", "builtIn", false, hm / 2, false},
        {"top", "builtIn", true, 20 + hm / 2, false},
        {"top", "external", true, hm / 2, false},
        {"bottom", "builtIn", false, 200 - 7 - hm / 2, false},
        {"notch", "builtIn", true, 10, true},
        {"notch", "external", true, hm / 2, false},
        {"notch", "builtIn", false, hm / 2, false},
    };
    for (const Case& c : cases) {
        const L::Geometry g =
            L::compute(QString::fromLatin1(c.placement), QString::fromLatin1(c.display), 320, c.notchScreen);
        EXPECT_DOUBLE_EQ(g.centre.x(), 160) << c.placement << ' ' << c.display;
        EXPECT_NEAR(g.centre.y(), c.centreY, 1e-9) << c.placement << ' ' << c.display << ' ' << c.notchScreen;
        EXPECT_EQ(!g.housing.isEmpty(), c.housing) << c.placement << ' ' << c.display;
        EXPECT_EQ(g.menuHousing, c.notchScreen && QString::fromLatin1(c.display) == u"builtIn");
    }
}
