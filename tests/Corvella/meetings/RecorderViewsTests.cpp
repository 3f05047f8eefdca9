// The recorder as its controls show it: the record bar's message line and the task capture bar, over a
// real recorder whose capture delivers what the test pushes.
#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/meetings/MeetingsQml.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "Corvella/taskviews/TaskViewsQml.h"
#include "Corvella/taskviews/TaskViewsServices.h"
#include "Corvella/taskviews/TasksPaneModel.h"
#include "Corvella/window/LibraryRecorder.h"
#include "Corvella/window/LibraryWindowQml.h"
#include "MeetingsFixture.h"
#include "support/QuickItems.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace corvella;
using namespace corvella::testing;
using namespace std::chrono_literals;
using Phase = corvella::MeetingRecorder::Phase;
using Recorder = corvella::meetings::MeetingRecorder;

namespace {

// Hands on what the test pushes.
class PushedCapture final : public MeetingAudioCapture {
public:
    explicit PushedCapture(SampleHandler* into) : into_(into) {}
    void start(SampleHandler handler) override { *into_ = std::move(handler); }
    void stop() override { *into_ = nullptr; }

private:
    SampleHandler* into_;
};

class RecorderViewsTest : public MeetingsTest {
protected:
    SampleHandler handler;
    QQmlEngine qml;
    std::unique_ptr<Recorder> recorder;

    void SetUp() override {
        open();
        prefs.setValue(Recorder::systemAudioConsentKey(), true);
        recorder = std::make_unique<Recorder>(Recorder::Dependencies{
            env(), [this](MeetingAudioCapture::Options) { return std::make_unique<PushedCapture>(&handler); },
            nullptr});
        registerMeetingsQml(qml);
        registerLibraryWindowQml(qml);
        registerTaskViewsQml(qml);
    }
    void TearDown() override {
        recorder.reset();
        QDir(NoteStore::recordingsInProgressFolder()).removeRecursively();
    }
    std::unique_ptr<QQuickItem> make(const QByteArray& source, const QVariantMap& properties) {
        QQmlComponent component(&qml);
        component.setData("import QtQuick\nimport Corvella.Window\nimport Corvella.Tasks\n" + source,
                          QUrl(u"qrc:/view.qml"_qs));
        std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
        EXPECT_TRUE(made) << component.errorString().toStdString();
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(made.release()));
    }
    static QQuickItem* find(QQuickItem* root, const QString& name) {
        for (QQuickItem* child : root->childItems()) {
            if (child->objectName() == name) return child;
            if (QQuickItem* hit = find(child, name)) return hit;
        }
        return nullptr;
    }
    // Shown once its fade has run.
    static bool showsSoon(QQuickItem* root, const QString& name, bool shown = true) {
        return testsupport::spinUntil(
            [&] {
                QQuickItem* item = find(root, name);
                return item && item->isVisible() == shown && (!shown || item->opacity() == 1);
            },
            3s);
    }
    void speak(int seconds) {
        const std::vector<float> second(16000, 0.2f);
        for (int i = 0; i < seconds; ++i) handler(second.data(), second.size());
        QCoreApplication::processEvents();
    }
    // One pass of the recorder's watches, once its writer has counted what it was given.
    void tick() {
        testsupport::spinUntil([] { return false; }, 150ms);
        clock.advance(1s);
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST_F(RecorderViewsTest, TheRecordBarWarnsBeforeTheLimitAndSaysWhyTheRecordingStopped) {
    recorder->lengthLimit = [](const tessaline::Preferences&) { return std::optional<double>(122); };
    LibraryRecorder shown(recorder.get());
    std::unique_ptr<QQuickItem> bar =
        make("LibraryRecordBar { width: 520 }", {{u"recorder"_qs, QVariant::fromValue(&shown)}});
    ASSERT_TRUE(bar);
    QQuickItem* text = find(bar.get(), u"recorderMessageText"_qs);
    ASSERT_TRUE(text);
    EXPECT_TRUE(showsSoon(bar.get(), u"recorderMessage"_qs, false));

    testsupport::await(recorder->start({}));
    ASSERT_EQ(recorder->phase(), Phase::recording);
    speak(3);
    for (int i = 0; i < 3 && !recorder->isNearingLimit(); ++i) tick();
    EXPECT_TRUE(showsSoon(bar.get(), u"recorderMessage"_qs));
    EXPECT_EQ(text->property("text").toString(),
              u"This recording stops in less than 2 minutes, at the length you set in Recording settings."_qs);

    speak(120);
    for (int i = 0; i < 3 && recorder->phase() == Phase::recording; ++i) tick();
    ASSERT_TRUE(testsupport::spinUntil([&] { return recorder->phase() == Phase::idle; }, 10s));
    EXPECT_TRUE(showsSoon(bar.get(), u"captureControls"_qs));
    EXPECT_TRUE(showsSoon(bar.get(), u"recorderMessage"_qs));
    EXPECT_EQ(text->property("text").toString(),
              u"This recording reached the length you set and was stopped. It has been kept."_qs);

    // Put away with its button; the next refusal comes back.
    QMetaObject::invokeMethod(find(bar.get(), u"dismissRecorderMessage"_qs), "clicked");
    EXPECT_TRUE(showsSoon(bar.get(), u"recorderMessage"_qs, false));
    testsupport::spinUntil([&] { return recorder->puttingAway().isEmpty(); }, 10s);
    prefs.setValue(u"notetaker_captures_microphone"_qs, false);
    prefs.setValue(u"notetaker_captures_system_audio"_qs, false);
    QMetaObject::invokeMethod(find(bar.get(), u"recordButton"_qs), "clicked");
    EXPECT_TRUE(showsSoon(bar.get(), u"recorderMessage"_qs));
    EXPECT_TRUE(text->property("text").toString().startsWith(u"Corvella has been told not to record anything."_qs));
    EXPECT_EQ(recorder->phase(), Phase::idle);
}

// Throwing a recording away asks first, with a question made only once it is asked; nothing is thrown
// away until it is answered.
TEST_F(RecorderViewsTest, DiscardingARecordingAsksFirst) {
    LibraryRecorder shown(recorder.get());
    std::unique_ptr<QQuickItem> bar =
        make("LibraryRecordBar { width: 520 }", {{u"recorder"_qs, QVariant::fromValue(&shown)}});
    ASSERT_TRUE(bar);
    QQuickWindow window;
    testsupport::showInWindow(window, bar.get(), QSize(520, 120));
    testsupport::await(recorder->start({}));
    ASSERT_EQ(recorder->phase(), Phase::recording);
    speak(2);

    QQuickItem* discard = nullptr;
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            for (QQuickItem* button : testsupport::quickItemsNamed(bar.get(), u"discardRecording"_qs))
                if (button->isVisible()) discard = button;
            return discard != nullptr;
        },
        3s));
    EXPECT_EQ(discard->findChild<QObject*>(u"discardConfirmation"_qs), nullptr) << "made before it was asked";
    QMetaObject::invokeMethod(discard, "clicked");
    QObject* question = discard->findChild<QObject*>(u"discardConfirmation"_qs);
    ASSERT_TRUE(question);
    EXPECT_TRUE(testsupport::spinUntil([&] { return question->property("visible").toBool(); }, 3s));
    EXPECT_EQ(recorder->phase(), Phase::recording) << "nothing is thrown away before the answer";

    QMetaObject::invokeMethod(question, "confirmed");
    EXPECT_TRUE(testsupport::spinUntil([&] { return recorder->phase() == Phase::idle; }, 10s));
}

TEST_F(RecorderViewsTest, TheTaskCaptureBarFollowsARecordingStartedAndStoppedElsewhere) {
    TasksLibrary tasks(NotesLocation::local, std::nullopt, TasksLibrary::Environment{&clock, &prefs});
    TaskViewsServices& services = TaskViewsServices::current();
    services = TaskViewsServices{};
    services.library = &tasks;
    services.preferences = &prefs;
    services.meetingRecorder = [this] { return recorder.get(); };
    services.startRecording = [this] { recorder->startByHand(); };
    struct Reset {
        ~Reset() { TaskViewsServices::current() = TaskViewsServices{}; }
    } reset;
    std::unique_ptr<QQuickItem> pane = make("TasksPane { width: 640; height: 600 }", {});
    ASSERT_TRUE(pane);
    auto* model = pane->property("model").value<TasksPaneModel*>();
    ASSERT_TRUE(model);
    QQuickItem* button = find(pane.get(), u"recordButton"_qs);
    ASSERT_TRUE(button);
    EXPECT_TRUE(showsSoon(pane.get(), u"typingCapsule"_qs));
    EXPECT_FALSE(button->property("isRecording").toBool());

    // Started the way the tray starts it.
    static_cast<corvella::MeetingRecorder&>(*recorder).startByHand();
    ASSERT_TRUE(testsupport::spinUntil([&] { return recorder->phase() == Phase::recording; }, 5s));
    EXPECT_TRUE(model->isRecording());
    EXPECT_TRUE(showsSoon(pane.get(), u"captureRecording"_qs));
    EXPECT_TRUE(showsSoon(pane.get(), u"typingCapsule"_qs, false));
    EXPECT_TRUE(button->property("isRecording").toBool());
    EXPECT_TRUE(find(pane.get(), u"capturePause"_qs)->isVisible());
    EXPECT_TRUE(find(pane.get(), u"captureDiscard"_qs)->isVisible());
    speak(2);

    // Stopped from the library window's record bar.
    LibraryRecorder libraryBar(recorder.get());
    libraryBar.stop();
    ASSERT_TRUE(testsupport::spinUntil([&] { return recorder->phase() == Phase::idle; }, 10s));
    EXPECT_FALSE(model->isRecording());
    EXPECT_TRUE(showsSoon(pane.get(), u"typingCapsule"_qs));
    EXPECT_TRUE(showsSoon(pane.get(), u"captureRecording"_qs, false));
    EXPECT_FALSE(button->property("isRecording").toBool());
    testsupport::spinUntil([&] { return recorder->puttingAway().isEmpty(); }, 10s);

    // A start the recorder refuses leaves the bar ready, with the reason above it.
    prefs.setValue(u"notetaker_captures_microphone"_qs, false);
    prefs.setValue(u"notetaker_captures_system_audio"_qs, false);
    QMetaObject::invokeMethod(button, "clicked");
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder->phase(), Phase::idle);
    EXPECT_FALSE(button->property("isRecording").toBool());
    EXPECT_TRUE(showsSoon(pane.get(), u"typingCapsule"_qs));
    EXPECT_TRUE(showsSoon(pane.get(), u"recorderMessage"_qs));
    testsupport::await(tasks.drain());
}
