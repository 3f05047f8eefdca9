#include "Corvella/indicator/IndicatorModel.h"
#include "Corvella/indicator/IndicatorPanel.h"
#include "Corvella/indicator/OverlayPanel.h"
#include "TessalineUtils/Preferences.h"
#include "platform/desktop/DesktopSettings.h"
#include "platform/panel/PanelWindowing.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

using namespace corvella;

namespace {

struct PanelFixture : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + "/prefs.conf"};
    platform::FakeDesktopSettings desktop;
    IndicatorModel model;
    platform::FakePanelWindowing* windowing = new platform::FakePanelWindowing;
    std::unique_ptr<IndicatorPanel> panel;
    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        platform::DesktopSettings::setSharedForTesting(&desktop);
        panel = std::make_unique<IndicatorPanel>(&model, std::unique_ptr<platform::PanelWindowing>(windowing));
    }
    void TearDown() override {
        panel.reset();
        platform::DesktopSettings::setSharedForTesting(nullptr);
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    QQuickItem* find(const char* name) {
        return panel->window()->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
};

TEST_F(PanelFixture, ClicksPassThroughTheCompactLayoutButReachCardsAndNotices) {
    ASSERT_TRUE(panel->window()->rootObject());
    panel->setCaretReader([] { return QRectF(200, 200, 2, 18); });
    model.setState(SessionState::recording);
    panel->show(PanelLayout::compact);
    EXPECT_TRUE(panel->ignoresMouseEvents());
    EXPECT_TRUE(windowing->clickThrough);
    EXPECT_EQ(windowing->calls.first(), "prepareNonActivating");
    EXPECT_TRUE(windowing->calls.contains("joinOverlaySpace"));
    EXPECT_EQ(panel->frame(), QRect(111, 230, 180, 48));

    model.setNotice(IndicatorModel::Notice::failed());
    panel->show(PanelLayout::notice);
    EXPECT_FALSE(windowing->clickThrough);
    EXPECT_TRUE(testsupport::spinUntil([&] { return panel->frame().size() == QSize(380, 64); }));
    EXPECT_TRUE(testsupport::spinUntil([&] { return find("noticeCard") != nullptr; }));

    panel->hide();
    EXPECT_TRUE(windowing->clickThrough);
    EXPECT_FALSE(panel->isVisible());
}

// A notice is read whole on the plate, with or without an action beside it.
TEST_F(PanelFixture, ANoticeShowsItsWholeMessage) {
    const IndicatorModel::Notice notices[] = {
        {"exclamationmark.triangle.fill", "The microphone stopped, so nothing more was heard. Try again.", std::nullopt},
        {"exclamationmark.triangle.fill",
         "Japanese isn\u2019t available on this computer: its model can\u2019t be downloaded.",
         QStringLiteral("Try again")},
    };
    for (const auto& notice : notices) {
        SCOPED_TRACE(notice.message.toStdString());
        model.setNotice(notice);
        panel->show(PanelLayout::notice);
        QQuickItem* message = nullptr;
        ASSERT_TRUE(testsupport::spinUntil([&] {
            message = find("noticeMessage");
            return message && message->property("text").toString() == notice.message &&
                   panel->frame().size() == QSize(380, 64);
        }));
        QQuickItem* card = find("noticeCard");
        ASSERT_TRUE(card);
        QCoreApplication::processEvents();
        EXPECT_FALSE(message->property("truncated").toBool())
            << message->width() << " of " << message->implicitWidth() << ", lines "
            << message->property("lineCount").toInt() << ", card " << card->width();
        const QRectF onCard = message->mapRectToItem(card, QRectF(0, 0, message->width(), message->height()));
        EXPECT_GE(onCard.top(), 8);
        EXPECT_LE(onCard.bottom(), card->height() - 8);
    }
}

TEST_F(PanelFixture, PointerOverALearnedCardWidensItAndHoldsIt) {
    model.setLearned(IndicatorModel::Learned("teh", "the"));
    std::vector<bool> told;
    panel->onPointerChange = [&](bool inside) { told.push_back(inside); };
    panel->show(PanelLayout::learned);
    const int narrow = panel->frame().width();
    panel->setPointedAt(true);
    EXPECT_TRUE(model.isPointedAt());
    EXPECT_TRUE(testsupport::spinUntil([&] { return panel->frame().width() == narrow + 26; }));
    panel->setLayout(PanelLayout::compact);  // leaving the card's layout clears the pointer
    EXPECT_FALSE(model.isPointedAt());
    EXPECT_EQ(told, std::vector<bool>{true});
}

TEST_F(PanelFixture, ThePreviewGrowsThePanelAndShowsTheText) {
    panel->setCaretReader([] { return std::nullopt; });
    model.setState(SessionState::recording);
    panel->show(PanelLayout::compact);
    model.setPreview("<b>not bold</b>");
    panel->setLayout(PanelLayout::preview);
    panel->reposition(panel->lastCaret(), false);
    EXPECT_TRUE(testsupport::spinUntil([&] { return panel->frame().size() == QSize(360, 92); }));
    auto* text = find("previewText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("textFormat").toInt(), 0 /* PlainText */);
}

// The plate shows the app's mark, which says the dictation's state, inside a beam tuned for the
// recorder's level: ordinary speech must not saturate it.
TEST_F(PanelFixture, ThePlateShowsTheMarkWithItsStateInsideATunedBeam) {
    panel->setCaretReader([] { return std::nullopt; });
    model.setState(SessionState::recording);
    model.setCapturing(true);
    panel->show(PanelLayout::compact);
    auto* icon = find("voiceIcon");
    auto* beam = find("voiceBeam");
    ASSERT_TRUE(icon && beam);
    EXPECT_DOUBLE_EQ(beam->property("sensitivity").toDouble(), 0.12);
    EXPECT_EQ(beam->property("beamType").toString(), QStringLiteral("pill"));
    EXPECT_EQ(beam->property("colors").toList().size(), 7);
    EXPECT_EQ(beam->property("bandColors").toMap().size(), 4);
    struct Case {
        SessionState state;
        const char* said;
        bool processing;
    };
    const Case cases[] = {{SessionState::recording, "Listening", false},
                          {SessionState::transcribing, "Transcribing", true},
                          {SessionState::translating, "Ready", false},
                          {SessionState::enhancing, "Transcribing", true}};
    for (const Case& c : cases) {
        model.setState(c.state);
        QCoreApplication::processEvents();
        EXPECT_EQ(icon->property("stateText").toString(), QString::fromLatin1(c.said)) << c.said;
        EXPECT_EQ(beam->property("processing").toBool(), c.processing) << c.said;
    }
}

struct OverlayFixture : ::testing::Test {
    platform::FakeDesktopSettings desktop;
    void SetUp() override { platform::DesktopSettings::setSharedForTesting(&desktop); }
    void TearDown() override { platform::DesktopSettings::setSharedForTesting(nullptr); }
};

TEST_F(OverlayFixture, EscapeClosesUnlessAnInputMethodIsComposingOrAMenuIsOpen) {
    OverlayPanel overlay(QSize(580, 400), QUrl("qrc:/Corvella/Indicator/qml/OverlayProbe.qml"), {},
                         std::make_unique<platform::FakePanelWindowing>());
    overlay.present();
    auto* window = overlay.window();
    ASSERT_TRUE(window->rootObject());
    auto* field = window->rootObject()->findChild<QQuickItem*>("field");
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    EXPECT_TRUE(overlay.hasKeyMonitor());

    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(field, &composing);
    ASSERT_TRUE(OverlayPanel::isComposing(window));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(overlay.handleKey(&escape, window));
    EXPECT_TRUE(overlay.isVisible());

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("か"));
    QCoreApplication::sendEvent(field, &commit);
    EXPECT_TRUE(overlay.handleKey(&escape, window));
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(overlay.hasKeyMonitor());

    // Closed: keys are never consumed.
    EXPECT_FALSE(overlay.handleKey(&escape, window));

    // An open menu takes the Escape and closes; the panel stays.
    overlay.present();
    auto* menu = window->rootObject()->findChild<QObject*>("menu");
    ASSERT_TRUE(menu);
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(testsupport::spinUntil([&] { return OverlayPanel::isInPopup(window); }));
    EXPECT_FALSE(overlay.handleKey(&escape, window));
    EXPECT_TRUE(overlay.isVisible());
}

TEST_F(OverlayFixture, TheOwnersHandlerSeesKeysFirst) {
    OverlayPanel overlay(QSize(300, 200), QUrl("qrc:/Corvella/Indicator/qml/OverlayProbe.qml"), {},
                         std::make_unique<platform::FakePanelWindowing>());
    int returns = 0;
    overlay.keyHandler = [&](QKeyEvent* e) { return e->key() == Qt::Key_Return && ++returns; };
    overlay.present();
    overlay.present();  // one monitor only
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier), a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(overlay.handleKey(&ret, overlay.window()));
    EXPECT_FALSE(overlay.handleKey(&a, overlay.window()));
    EXPECT_EQ(returns, 1);
    // Escape typed in another window of the application closes the panel too.
    QWindow other;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(overlay.handleKey(&escape, &other));
    overlay.close();
    overlay.close();
}

TEST_F(OverlayFixture, AModalDialogOpenedOverThePanelKeepsItsEscape) {
    // The capture panel's file chooser: Escape closes the chooser, and the panel with its draft stays.
    OverlayPanel overlay(QSize(300, 200), QUrl("qrc:/Corvella/Indicator/qml/OverlayProbe.qml"), {},
                         std::make_unique<platform::FakePanelWindowing>());
    overlay.present();
    QWindow dialog;
    dialog.setModality(Qt::ApplicationModal);
    dialog.resize(200, 100);
    dialog.show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return QGuiApplication::modalWindow() == &dialog; }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(overlay.handleKey(&escape, &dialog));
    EXPECT_TRUE(overlay.isVisible());

    dialog.hide();
    ASSERT_TRUE(testsupport::spinUntil([&] { return QGuiApplication::modalWindow() == nullptr; }));
    EXPECT_TRUE(overlay.handleKey(&escape, &dialog));
    EXPECT_FALSE(overlay.isVisible());
}

}  // namespace
