// The Insights page itself: the chart's bars under reduced motion and the gradient they share.
#include "Corvella/diagnostics/InsightsStore.h"
#include "Corvella/diagnostics/InsightsViewModel.h"
#include "TessalineUI/Animation.h"
#include "TessalineUI/TessalineUiQml.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"
#include "platform/desktop/DesktopSettings.h"
#include "tests/support/DesignSystemCheck.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace corvella;

namespace {

class InsightsViewTest : public ::testing::Test {
protected:
    void TearDown() override {
        tessaline::ReducedMotion::setOverride(std::nullopt);
        platform::DesktopSettings::setSharedForTesting(nullptr);
    }
    // The first visible text item showing exactly `text`.
    QQuickItem* textItem(const QString& text) const {
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
            if (item->property("text").toString() == text && item->inherits("QQuickText")) return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = walk(child)) return found;
            return nullptr;
        };
        return walk(root.get());
    }

    InsightsStore& store() {
        if (!store_) {
            InsightsStore::Environment env;
            env.prefs = &prefs;
            env.clock = &clock;
            env.zone = QTimeZone::utc();
            env.hostName = [] { return QStringLiteral("Studio"); };
            store_ = std::make_unique<InsightsStore>(env);
        }
        return *store_;
    }
    // Words on each of the last `days` days, the oldest first.
    void dictate(const QList<int>& words) {
        const QDateTime today = clock.now();
        for (qsizetype i = 0; i < words.size(); ++i)
            if (words[i] > 0)
                store().record(QStringLiteral("word ").repeated(words[i]), today.addDays(i - words.size() + 1), 5);
    }
    QQuickItem* load() {
        model = std::make_unique<InsightsViewModel>(store());
        qmlRegisterSingletonInstance("Corvella.Insights", 1, 0, "Insights", model.get());
        tessaline::registerTessalineUiQml(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Corvella/Insights/qml/InsightsView.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root)
            ADD_FAILURE() << component.errorString().toStdString();
        else {
            root->setParentItem(window.contentItem());
            root->setWidth(560);
        }
        window.resize(560, 700);
        window.show();
        return root.get();
    }
    // The chart's bars in order (Repeater items are found through the item tree, not QObject children).
    QList<QQuickItem*> bars() const {
        QMap<int, QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            const QString name = item->objectName();
            if (name.startsWith(u"bar")) found.insert(name.mid(3).toInt(), item);
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(root.get());
        return found.values();
    }

    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.filePath("prefs.conf")};
    tessaline::ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(10, 0), QTimeZone::utc())};
    std::unique_ptr<InsightsStore> store_;
    std::unique_ptr<InsightsViewModel> model;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(InsightsViewTest, WithReducedMotionTheBarsStandAtTheirHeightFromTheStart) {
    tessaline::ReducedMotion::setOverride(true);
    dictate({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 100, 50});
    ASSERT_TRUE(load());
    const QList<QQuickItem*> all = bars();
    ASSERT_EQ(all.size(), 14);
    // No event loop has run: nothing animated, every bar is where it ends.
    EXPECT_EQ(all[0]->height(), 0) << "a day without words has no bar";
    EXPECT_EQ(all[11]->height(), 4) << "a small day still shows";
    EXPECT_EQ(all[12]->height(), 104) << "the peak day fills the track";
    EXPECT_EQ(all[13]->height(), 52);
}

TEST_F(InsightsViewTest, BarsTakeTheirSliceOfOneGradientAcrossTheChart) {
    tessaline::ReducedMotion::setOverride(true);
    QList<int> words(14, 10);
    dictate(words);
    ASSERT_TRUE(load());
    const QList<QQuickItem*> all = bars();
    ASSERT_EQ(all.size(), 14);
    // Let the layout place the columns.
    QElapsedTimer waited;
    waited.start();
    while (all.last()->property("sliceStart").toDouble() < 0.9 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const auto stopColors = [](QQuickItem* bar) {
        QList<QColor> colors;
        QObject* gradient = bar->property("gradient").value<QJSValue>().toQObject();
        if (!gradient) return colors;
        const QQmlListReference stops(gradient, "stops");
        for (qsizetype i = 0; i < stops.count(); ++i) colors << stops.at(i)->property("color").value<QColor>();
        return colors;
    };
    const QList<QColor> first = stopColors(all.first()), middle = stopColors(all[7]), last = stopColors(all.last());
    ASSERT_EQ(first.size(), 3);
    ASSERT_EQ(last.size(), 3);
    // The oldest day starts near deep blue (30, 80, 162), today ends near sky blue (76, 155, 238).
    EXPECT_NEAR(first.first().red(), 30, 8);
    EXPECT_NEAR(first.first().blue(), 162, 8);
    EXPECT_NEAR(last.last().red(), 76, 8);
    EXPECT_NEAR(last.last().green(), 155, 8);
    // Neighbouring slices meet: colours rise left to right, with no bar painted in one flat colour.
    EXPECT_LT(first.first().green(), first.last().green());
    EXPECT_LT(first.last().green(), middle.first().green());
    EXPECT_LT(middle.last().green(), last.first().green());
}

}  // namespace

// In the dark appearance the tiles' figures and labels are light on the dark window, and the streak
// carries its flame.
TEST_F(InsightsViewTest, TilesAreReadableInTheDarkAppearance) {
    platform::FakeDesktopSettings desktop;
    desktop.set(false, platform::DesktopSettings::ColorScheme::dark, false);
    platform::DesktopSettings::setSharedForTesting(&desktop);
    tessaline::ReducedMotion::setOverride(true);
    dictate({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 120, 300, 80});
    ASSERT_TRUE(load());
    window.setColor(QColor(0x1E1E1E));
    QCoreApplication::processEvents();
    testsupport::keepPicture(window, QStringLiteral("insights-dark.png"));
    for (const char* label : {"words dictated", "dictations", "day streak", "By device"}) {
        QQuickItem* text = textItem(QString::fromLatin1(label));
        if (!text) continue;  // the device card shows only with two devices
        EXPECT_GT(text->property("color").value<QColor>().lightnessF(), 0.5) << label;
    }
    ASSERT_TRUE(textItem(QStringLiteral("day streak")));
    bool flame = false;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        flame = flame || item->property("name").toString() == u"flame";
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(root.get());
    EXPECT_TRUE(flame);
}

// With dictations that saved no time the figure reads "None" alone, without the line that would
// make it "None you did not spend typing".
TEST_F(InsightsViewTest, NoTimeSavedShowsNoneAlone) {
    tessaline::ReducedMotion::setOverride(true);
    dictate({3});  // three words take longer to say here than to type
    ASSERT_TRUE(load());
    QCoreApplication::processEvents();
    testsupport::keepPicture(window, QStringLiteral("insights-none.png"));
    QQuickItem* hero = textItem(QStringLiteral("None"));
    ASSERT_TRUE(hero);
    EXPECT_TRUE(hero->isVisible());
    QQuickItem* line = textItem(QStringLiteral("you did not spend typing"));
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isVisible());
}
