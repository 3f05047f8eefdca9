#include "Corvella/indicator/IndicatorQml.h"
#include "TessalineUI/TessalineUiQml.h"
#include "platform/desktop/DesktopSettings.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

using namespace corvella;

TEST(IconIndicator, TintAndSpokenStateFollowTheDictation) {
    platform::FakeDesktopSettings desktop;
    platform::DesktopSettings::setSharedForTesting(&desktop);
    {
        QQmlEngine engine;
        tessaline::registerTessalineUiQml(engine);
        registerIndicatorQml(engine);
        QQmlComponent component(&engine, QUrl("qrc:/Corvella/Indicator/qml/VoiceIconIndicator.qml"));
        std::unique_ptr<QObject> icon(component.create());
        ASSERT_TRUE(icon) << component.errorString().toStdString();
        struct Case {
            bool recording, processing;
            const char* material;
            const char* state;
            double alpha;  // of the tint
        };
        const Case cases[] = {
            {true, true, "black", "Listening", 1.0},  {false, true, "black", "Transcribing", 1.0},
            {true, false, "glass", "Listening", 0.6}, {false, false, "glass", "Ready", -1},
            {false, false, "black", "Ready", -1},
        };
        for (const auto& c : cases) {
            icon->setProperty("isRecording", c.recording);
            icon->setProperty("isProcessing", c.processing);
            icon->setProperty("material", QString(c.material));
            EXPECT_EQ(icon->property("stateText").toString(), c.state);
            const QColor tint = icon->property("tint").value<QColor>();
            if (c.alpha > 0) {
                EXPECT_NEAR(tint.alphaF(), c.alpha, 0.01) << c.state << " on " << c.material;
                EXPECT_EQ(tint.red(), 255);
            } else {
                EXPECT_LT(tint.alphaF(), 0.46) << "resting: the label colour at 45 %";
            }
        }
    }
    platform::DesktopSettings::setSharedForTesting(nullptr);
}
