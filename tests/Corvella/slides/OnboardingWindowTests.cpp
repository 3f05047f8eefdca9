#include "Corvella/onboarding/OnboardingPresenter.h"
#include "Corvella/slides/SlideTimelines.h"
#include "OnboardingFixture.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace corvella;
using namespace onboardingtest;
using Step = OnboardingFlow::Step;

namespace {

QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> out;
    if (root->objectName() == name && root->isVisible()) out << root;
    for (QQuickItem* child : root->childItems()) out << itemsNamed(child, name);
    return out;
}

// The title of the slide the container shows now (an old one may still be fading out).
QString shownTitle(QQuickWindow& window) {
    QQuickItem* container = window.contentItem()->childItems().value(0);
    auto* slide = container ? container->property("currentSlide").value<QQuickItem*>() : nullptr;
    const auto titles = slide ? itemsNamed(slide, "slideTitle") : QList<QQuickItem*>{};
    return titles.isEmpty() ? QString() : titles.first()->property("text").toString();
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

TEST(OnboardingWindowTests, ClosingTheWindowRemovesTheTryItRedirect) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    f.flow->moveTo(Step::tryIt);
    f.settle();
    ASSERT_TRUE(f.dictation.sink);
    f.dictation.sink("<b>bold</b> words");
    f.settle();
    const auto transcript = itemsNamed(f.window->contentItem(), "tryItTranscript");
    ASSERT_EQ(transcript.size(), 1);
    EXPECT_EQ(transcript.first()->property("text").toString(), "<b>bold</b> words") << "shown as typed, not as markup";
    f.window.reset();
    EXPECT_FALSE(f.dictation.sink);
    EXPECT_EQ(f.fades, QList<double>{0.3});
}
