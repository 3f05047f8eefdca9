#include "Corvella/indicator/IndicatorFeed.h"
#include "Corvella/indicator/IndicatorModel.h"
#include "Corvella/onboarding/OnboardingPresenter.h"
#include "Corvella/slides/KeyEcho.h"
#include "Corvella/slides/SlideTimelines.h"
#include "OnboardingFixture.h"
#include "TessalineOnboarding/Permissions.h"

#include "support/DesignSystemCheck.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>

using namespace corvella;
using namespace onboardingtest;
using Step = OnboardingFlow::Step;
using namespace std::chrono_literals;

namespace {

QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> out;
    if (root->objectName() == name && root->isVisible()) out << root;
    for (QQuickItem* child : root->childItems()) out << itemsNamed(child, name);
    return out;
}

QQuickItem* itemNamed(QQuickItem* root, const QString& name) {
    return root ? itemsNamed(root, name).value(0) : nullptr;
}

// The slide the container shows now (an old one may still be fading out).
QQuickItem* shownSlide(QQuickWindow& window) {
    QQuickItem* container = window.contentItem()->childItems().value(0);
    return container ? container->property("currentSlide").value<QQuickItem*>() : nullptr;
}

QString shownTitle(QQuickWindow& window) {
    QQuickItem* title = itemNamed(shownSlide(window), "slideTitle");
    return title ? title->property("text").toString() : QString();
}

struct WindowFixture : Onboarding {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    WindowFixture() {
        registerOnboardingQml(engine);
        make();
        QQmlComponent component(&engine, QUrl("qrc:/Corvella/Onboarding/qml/OnboardingWindow.qml"));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        window.reset(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{"flow", QVariant::fromValue<QObject*>(flow.get())}})));
        EXPECT_TRUE(window) << component.errorString().toStdString();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

}  // namespace

TEST(OnboardingWindowTests, EverySlideBuildsWithItsTitleAndTheDotsSayWhereTheUserIs) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    const QList<std::pair<Step, QString>> steps{
        {Step::intent, "What are you here to do?"},
        {Step::key, "Pick your key"},
        {Step::language, "What will you dictate in?"},
        {Step::translation, "Translate as you talk"},
        {Step::microphone, "Let Corvella hear you"},
        {Step::accessibility, "So Corvella can type for you"},
        {Step::tryIt, "Try it now"},
        {Step::notes, "Where should your notes live?"},
        {Step::capture, "Keep more than your voice"},
        {Step::features, "What else Corvella does"},
        {Step::done, "You're set"},
    };
    for (const auto& [step, title] : steps) {
        f.flow->moveTo(step);
        f.settle();
        EXPECT_EQ(shownTitle(*f.window), title) << OnboardingFlow::stepName(step).toStdString();
    }
    const auto dots = itemsNamed(f.window->contentItem(), "progressDots");
    ASSERT_EQ(dots.size(), 1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(dots.first());
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Step 8 of 8");
}

// A window's content item can be laid out after the first slide is made; the slide must follow it,
// or the first slide is drawn at zero width (a black window with its text around the left edge).
TEST(OnboardingWindowTests, SlidesFollowTheWindowsSizeWhenItArrivesLater) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    f.window->contentItem()->setSize(QSizeF(0, 0));
    f.settle();
    f.window->contentItem()->setSize(QSizeF(600, 600));
    f.settle();
    QQuickItem* slide = shownSlide(*f.window);
    ASSERT_TRUE(slide);
    EXPECT_EQ(slide->width(), 600);
    EXPECT_EQ(slide->height(), 600);
    f.flow->moveTo(Step::intent);
    f.settle();
    f.window->contentItem()->setSize(QSizeF(500, 520));
    f.settle();
    EXPECT_EQ(shownSlide(*f.window)->width(), 500);
    EXPECT_EQ(shownSlide(*f.window)->height(), 520);
}

// A long feature title shrinks, then ends in an ellipsis; it must never run under the card's check.
TEST(OnboardingWindowTests, FeatureTitlesStayInsideTheirRow) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    f.window->contentItem()->setSize(QSizeF(600, 600));
    f.flow->moveTo(Step::features);
    f.settle();
    QQuickItem* slide = shownSlide(*f.window);
    ASSERT_TRUE(slide);
    for (const char* id : {"sharing", "notetaker", "learning"}) {
        QQuickItem* card = itemNamed(slide, QStringLiteral("feature-") + id);
        ASSERT_TRUE(card) << id;
        const QString title = card->property("modelData").toMap().value("title").toString();
        std::function<QQuickItem*(QQuickItem*)> titleText = [&](QQuickItem* item) -> QQuickItem* {
            if (item->property("text").toString() == title && item->property("paintedWidth").isValid()) return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = titleText(child)) return found;
            return nullptr;
        };
        QQuickItem* text = titleText(card);
        ASSERT_TRUE(text) << id;
        EXPECT_LE(text->property("paintedWidth").toReal(), text->width() + 0.5) << id;
    }
}

// At the window's only size every slide is drawn by the design system alone, its button stays
// whole above the progress dots, and no line of text runs past the window's sides.
TEST(OnboardingWindowTests, EverySlideFitsTheWindowInTheDesignSystemsControls) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    f.window->resize(600, 600);
    f.window->contentItem()->setSize(QSizeF(600, 600));
    f.window->show();
    f.settle();
    const QList<Step> steps{Step::promise,     Step::intent,     Step::key,           Step::language,
                            Step::translation, Step::microphone, Step::accessibility, Step::tryIt,
                            Step::notes,       Step::capture,    Step::features,      Step::done};
    const auto check = [&](const QString& name, bool hasButton) {
        QTest::qWait(700);  // the carousel and the menu demonstration settle
        f.settle();
        testsupport::keepPicture(*f.window, QStringLiteral("onboarding-%1.png").arg(name));
        EXPECT_EQ(testsupport::controlsNotFromDesignSystem(*f.window), QStringList()) << name.toStdString();
        QQuickItem* slide = shownSlide(*f.window);
        ASSERT_TRUE(slide) << name.toStdString();
        std::function<void(QQuickItem*)> textsInside = [&](QQuickItem* item) {
            if (!item->isVisible() || item->opacity() == 0) return;
            if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
                const QRectF r = item->mapRectToScene(QRectF(0, 0, item->property("paintedWidth").toReal(), 1));
                EXPECT_TRUE(r.left() >= -0.5 && r.right() <= 600.5)
                    << name.toStdString() << ": \"" << item->property("text").toString().toStdString() << "\" at "
                    << r.left() << ".." << r.right();
            }
            for (QQuickItem* child : item->childItems()) textsInside(child);
        };
        textsInside(slide);
        QQuickItem* button = itemNamed(slide, "onboardingPrimary");
        if (!hasButton) return;
        ASSERT_TRUE(button) << name.toStdString();
        const QRectF b = button->mapRectToScene(button->boundingRect());
        EXPECT_TRUE(b.top() >= 0 && b.bottom() <= 600) << name.toStdString() << ": the button is cut by the window";
        // The dots show only while the step is one of the flow's own steps.
        if (QQuickItem* dots = itemNamed(f.window->contentItem(), "progressDots")) {
            EXPECT_LE(b.bottom(), dots->mapRectToScene(dots->boundingRect()).top())
                << name.toStdString() << ": the button runs into the progress dots";
        }
    };
    f.flow->chooseIntentNamed(QStringLiteral("keep"));  // notes and capture are then steps with dots
    for (Step s : steps) {
        f.flow->moveTo(s);
        check(OnboardingFlow::stepName(s), s != Step::promise && s != Step::intent);
    }
    f.flow->moveTo(Step::tryIt);
    f.settle();
    ASSERT_TRUE(f.dictation.sink);
    f.dictation.sink("Meet Anna at the station at five.");
    check(QStringLiteral("tryIt-dictated"), true);

    // The check itself sees a control in Qt's own look.
    QQmlComponent plain(qmlEngine(shownSlide(*f.window)));
    plain.setData("import QtQuick.Controls.Basic as B\nB.Button { objectName: \"plain\" }\n", QUrl("qrc:/plain.qml"));
    std::unique_ptr<QObject> button(plain.create());
    ASSERT_TRUE(button) << plain.errorString().toStdString();
    qobject_cast<QQuickItem*>(button.get())->setParentItem(f.window->contentItem());
    EXPECT_EQ(testsupport::controlsNotFromDesignSystem(*f.window), QStringList{"Button (plain)"});
}

TEST(OnboardingWindowTests, ClosingTheWindowRemovesTheTryItRedirect) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    f.flow->moveTo(Step::tryIt);
    f.settle();
    ASSERT_TRUE(f.dictation.sink);
    f.dictation.sink(QString());  // a silent dictation
    f.settle();
    const auto notice = itemsNamed(f.window->contentItem(), "tryItNotice");
    ASSERT_EQ(notice.size(), 1);
    EXPECT_TRUE(notice.first()->isVisible());
    EXPECT_EQ(notice.first()->property("text").toString(), QStringLiteral("That didn\u2019t come through."));
    f.dictation.sink("<b>bold</b> words");
    f.settle();
    EXPECT_FALSE(notice.first()->isVisible());
    const auto transcript = itemsNamed(f.window->contentItem(), "tryItTranscript");
    ASSERT_EQ(transcript.size(), 1);
    EXPECT_EQ(transcript.first()->property("text").toString(), "<b>bold</b> words") << "shown as typed, not as markup";
    f.window.reset();
    EXPECT_FALSE(f.dictation.sink);
    EXPECT_EQ(f.fades, QList<double>{0.3});
}

TEST(OnboardingWindowTests, KeyCardsDrawTheirKeyBetweenItsNeighboursAndSinkItWhileHeld) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    f.flow->setDictationKey(VoiceModifierKey::control);
    f.flow->moveTo(Step::key);
    f.settle();
    QQuickItem* slide = shownSlide(*f.window);
    ASSERT_TRUE(slide);
    const auto cap = [](const QString& text) { return QVariantMap{{"kind", "cap"}, {"symbol", ""}, {"text", text}}; };
    const QVariantMap blank = cap({});
    const QVariantMap edge{{"kind", "edge"}, {"symbol", ""}, {"text", ""}};
    struct Case {
        QString card;
        QVariantMap left, right;
        QString own;
    };
    // Caps carry this desktop's key words; the left Ctrl key is not one of the three fixed cards:
    // the fourth card carries it.
    for (const Case& c : QList<Case>{{"key-option", blank, cap("Super"), "Alt"},
                                     {"key-command", cap("Alt"), cap("Menu"), "Super"},
                                     {"key-fn", edge, cap("Ctrl"), "fn"},
                                     {"key-control", edge, cap("Super"), "Ctrl"}}) {
        SCOPED_TRACE(c.card.toStdString());
        QQuickItem* card = itemNamed(slide, c.card);
        QQuickItem* fragment = itemNamed(card, "keyboardFragment");
        ASSERT_TRUE(fragment);
        EXPECT_EQ(itemNamed(fragment, "leftNeighbour")->property("neighbour").toMap(), c.left);
        EXPECT_EQ(itemNamed(fragment, "rightNeighbour")->property("neighbour").toMap(), c.right);
        QQuickItem* own = itemNamed(fragment, "ownKey");
        EXPECT_EQ(own->property("text").toString(), c.own);
        EXPECT_EQ(own->property("symbol").toString(), "") << "no picture of another platform's key";
        EXPECT_GE(own->width(), own->property("textWidth").toDouble()) << "the word fits on its cap";
        const QPointF centre = own->mapToItem(card, QPointF(own->width() / 2, 0));
        EXPECT_NEAR(centre.x(), card->width() / 2, 1) << "the own key stays in the middle of its card";
    }

    // Fn stays on offer, but this desktop never reports it: its card is dimmed and a tap picks nothing.
    QQuickItem* fnCard = itemNamed(slide, "key-fn");
    EXPECT_FALSE(fnCard->property("isAvailable").toBool());
    EXPECT_TRUE(itemNamed(slide, "key-option")->property("isAvailable").toBool());
    QMetaObject::invokeMethod(fnCard, "clicked");
    f.settle();
    EXPECT_EQ(f.flow->dictationKey(), VoiceModifierKey::control);

    auto* echo = slide->findChild<KeyEcho*>();
    ASSERT_TRUE(echo);
    const auto ownKey = [&](const QString& card) { return itemNamed(itemNamed(slide, card), "ownKey"); };
    echo->handle(61, true);  // right Alt down
    f.settle();
    EXPECT_EQ(f.flow->dictationKey(), VoiceModifierKey::option);
    EXPECT_EQ(ownKey("key-option")->y(), 2) << "a held key sinks";
    EXPECT_EQ(ownKey("key-option")->property("depth").toDouble(), 0);
    EXPECT_EQ(ownKey("key-command")->y(), 0);
    EXPECT_EQ(ownKey("key-command")->property("depth").toDouble(), 2);
    echo->handle(61, false);
    f.settle();
    EXPECT_EQ(ownKey("key-option")->y(), 0);
    EXPECT_EQ(ownKey("key-option")->property("depth").toDouble(), 2);
    EXPECT_TRUE(ownKey("key-option")->property("isProminent").toBool()) << "selected, raised and prominent";
    EXPECT_FALSE(ownKey("key-command")->property("isProminent").toBool());
}

// The sheet that records another key pauses the dictation key; the window closing while it is
// open (hidden first, or gone at once) must give the key back, as nothing on screen is left to.
TEST(OnboardingWindowTests, ClosingTheWindowOverTheKeySheetGivesTheDictationKeyBack) {
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "window destroyed" : "window hidden");
        WindowFixture f;
        ASSERT_TRUE(f.window);
        f.window->show();
        f.flow->setDictationKey(VoiceModifierKey::control);
        f.flow->moveTo(Step::key);
        f.settle();
        QQuickItem* other = itemNamed(shownSlide(*f.window), "key-control");
        ASSERT_TRUE(other);
        ASSERT_TRUE(other->property("isOther").toBool());
        QMetaObject::invokeMethod(other, "clicked");
        f.settle();
        ASSERT_FALSE(f.dictation.monitorRunning) << "the sheet pauses the key";
        if (destroyed)
            f.window.reset();
        else
            f.window->close();
        f.settle();
        EXPECT_TRUE(f.dictation.monitorRunning);
    }
}

TEST(OnboardingWindowTests, AShortKeyCardShowsOnlyTheLowerPartOfItsKeys) {
    QQmlEngine engine;
    registerOnboardingQml(engine);
    QQmlComponent component(&engine, QUrl("qrc:/Corvella/Slides/qml/KeyChoiceCard.qml"));
    for (const bool whole : {true, false}) {
        std::unique_ptr<QObject> made(component.createWithInitialProperties(
            {{"keyName", "option"}, {"title", "Right Alt"}, {"showsWholeKey", whole}, {"width", 100}}));
        auto* card = qobject_cast<QQuickItem*>(made.get());
        ASSERT_TRUE(card) << component.errorString().toStdString();
        QQuickItem* fragment = itemNamed(card, "keyboardFragment");
        ASSERT_TRUE(fragment);
        EXPECT_EQ(fragment->mapToItem(card, QPointF()).y(), whole ? 6 : -9);
        EXPECT_TRUE(card->clip()) << "the part above the top edge is cut off";
    }
}

TEST(OnboardingWindowTests, OnlyTheDoubleTapModeCardShowsTheTapRing) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    f.flow->moveTo(Step::key);
    f.settle();
    const auto rings = itemsNamed(shownSlide(*f.window), "tapEcho");
    ASSERT_EQ(rings.size(), 1);
    QQuickItem* glyph = rings.first()->parentItem();
    EXPECT_EQ(glyph->property("mode").toString(), "doubleTapToStart");
}

TEST(OnboardingWindowTests, TheTrySlideShowsTheRealIndicatorOnlyWhileADictationRuns) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    IndicatorModel model;
    IndicatorFeed feed(&model);
    feed.followModel();
    f.dictation.shownModel = &model;
    f.dictation.shownFeed = &feed;
    f.flow->moveTo(Step::tryIt);
    f.settle();
    QQuickItem* indicator = itemNamed(shownSlide(*f.window), "embeddedIndicator");
    ASSERT_TRUE(indicator);
    auto* view = indicator->property("item").value<QQuickItem*>();
    ASSERT_TRUE(view) << "the indicator view did not load";
    EXPECT_TRUE(itemNamed(view, "compactSurface")) << "the same compact presentation as the floating panel";
    EXPECT_FALSE(indicator->property("shown").toBool());
    const auto accessibleName = [&] {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(indicator);
        return a ? a->text(QAccessible::Name) : QString();
    };
    const QList<std::pair<SessionState, QString>> states{
        {SessionState::recording, "Listening"}, {SessionState::transcribing, "Transcribing"}, {SessionState::idle, ""}};
    for (const auto& [state, name] : states) {
        model.setState(state);
        f.settle();
        EXPECT_EQ(indicator->property("shown").toBool(), state != SessionState::idle) << name.toStdString();
        EXPECT_EQ(accessibleName(), name);
    }
}

TEST(OnboardingWindowTests, TheSwitchDemoPlaysUntilTrustArrivesAndCannotBeReached) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    struct Scope {
        Scope(tessaline::Clock& clock) {
            tessaline::AccessibilityTrust::setProbeForTesting([] { return false; });
            SlideClock::setForTesting(&clock);
        }
        ~Scope() {
            SlideClock::setForTesting(nullptr);
            tessaline::AccessibilityTrust::setProbeForTesting({});
        }
    } scope(f.clock);
    f.flow->moveTo(Step::accessibility);
    f.settle();
    QQuickItem* slide = shownSlide(*f.window);
    QQuickItem* demoSwitch = itemNamed(slide, "demoSwitch");
    ASSERT_TRUE(demoSwitch);
    EXPECT_FALSE(demoSwitch->property("isOn").toBool());
    f.clock.advance(1600ms);
    EXPECT_TRUE(demoSwitch->property("isOn").toBool());
    EXPECT_FALSE(demoSwitch->acceptedMouseButtons()) << "a picture, not a control";

    f.flow->setAccessibility(tessaline::PermissionCardState::granted);
    EXPECT_TRUE(testsupport::spinUntil([&] { return itemNamed(slide, "demoSwitch") == nullptr; }, 5s))
        << "the demonstration stays once trust is there";
}

// A download that is refused or fails ends "Downloading…" and says so; the next try can start.
TEST(OnboardingWindowTests, AFailedTranslationDownloadEndsAndSaysSo) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    f.flow->setTranslationTargets({{"X", "xx", "Xish"}});  // no language data exists for it anywhere
    f.flow->moveTo(Step::translation);
    f.settle();
    QQuickItem* button = itemNamed(shownSlide(*f.window), "translationDownload");
    QQuickItem* text = itemNamed(shownSlide(*f.window), "translationDownloadText");
    ASSERT_TRUE(button && text);
    EXPECT_EQ(text->property("text").toString(), "Xish needs a one-time download.");
    QMetaObject::invokeMethod(button, "clicked");
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->property("text").toString() == "Download"; }, 5000))
        << button->property("text").toString().toStdString();
    EXPECT_TRUE(button->property("enabled").toBool());
    EXPECT_EQ(text->property("text").toString(), "Xish didn't download. Try again.");
}

// A click on the background must not leave a window move going; a drag moves.
TEST(OnboardingWindowTests, OnlyADragOfTheBackgroundMovesTheWindow) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    QObject* mover = f.window->findChild<QObject*>("windowMover");
    ASSERT_TRUE(mover);
    int starts = 0;
    const QPoint spot(6, 6);
    const QPoint start = f.window->position();
    QTest::mouseClick(f.window.get(), Qt::LeftButton, {}, spot);
    f.settle();
    EXPECT_FALSE(mover->property("active").toBool()) << "a click starts no move";
    EXPECT_EQ(f.window->position(), start);

    QTest::mousePress(f.window.get(), Qt::LeftButton, {}, spot);
    for (int step = 1; step <= 6; ++step) {
        QTest::mouseMove(f.window.get(), spot + QPoint(step * 8, step * 4));
        if (mover->property("active").toBool()) ++starts;
    }
    QTest::mouseRelease(f.window.get(), Qt::LeftButton, {}, spot + QPoint(48, 24));
    f.settle();
    EXPECT_GT(starts, 0) << "a drag starts the move";
    EXPECT_FALSE(mover->property("active").toBool());
    EXPECT_NE(f.window->position(), start) << "the window followed the drag";
}

// A slow download moves no whole percent for minutes; the row under the slides shows the bytes coming.
TEST(OnboardingWindowTests, TheModelRowShowsTheBytesOfASlowDownloadAsTheyCome) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    f.parakeet = ModelState::downloading(0);
    f.parakeetAmount = {1'234, 600'000'000};
    f.flow->prepareSpeechModels();
    f.flow->moveTo(Step::microphone);
    f.settle();
    const auto rowText = [&] {
        QQuickItem* text = itemNamed(f.window->contentItem(), "modelRowText");
        return text ? text->property("text").toString() : QString();
    };
    EXPECT_EQ(rowText(), "Downloading 0%\n1.2\u00a0kB of 600\u00a0MB");
    f.parakeetAmount.received = 1'534;
    f.clock.advance(400ms);
    f.settle();
    EXPECT_EQ(rowText(), "Downloading 0%\n1.5\u00a0kB of 600\u00a0MB");
    // Left of the dots it has little room, and still shows the bytes whole.
    QQuickItem* text = itemNamed(f.window->contentItem(), "modelRowText");
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->property("truncated").toBool());
}
