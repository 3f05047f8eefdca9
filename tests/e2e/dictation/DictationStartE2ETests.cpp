// How a dictation starts for a user, on a private display, session and accessibility bus and sound
// server (see run-dictation-start.sh): the dictation key is held and let go through the X server, the
// key monitor, recorder, recogniser and indicator are the application's own, only the typing of the
// words is caught here. CORVELLA_E2E_SHOTS=<folder> also saves pictures of what the user sees.
//   - With no microphone at all, the failure to record is the last error; the plate says it, a
//     screen reader hears it, and the tray menu shows it.
//   - Pressed while the speech model is still loading (held by the test at the recogniser's loader),
//     the model is loaded once, the indicator says so, and the words come when it is ready.
#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/PanelDictationIndicator.h"
#include "Corvella/engines/TranscriptionService.h"
#include "Corvella/shell/AppState.h"
#include "Corvella/shell/MenuBarController.h"
#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineUtils/Preferences.h"
#include "platform/statusitem/FakeStatusItem.h"
#include "support/LogCapture.h"
#include "support/ScreenReaderEar.h"
#include "support/TestSupport.h"
#include "tests/Corvella/engines/InstalledModels.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <condition_variable>
#include <mutex>

// X11 last: its macros clash with Qt names.
#include "support/XTestPerson.h"

using namespace corvella;
using namespace std::chrono_literals;

namespace {

const QString kModels = QStringLiteral(CORVELLA_ML_TEST_MODELS);

// The recogniser's own loader, held at the door until the test lets it through: the load of a
// real-size model, as slow as the test wants it.
class HeldLoader final : public tessaline::AsrEngineBackend {
public:
    explicit HeldLoader(std::unique_ptr<tessaline::AsrEngineBackend> inner) : inner_(std::move(inner)) {}
    QString modelsRoot() const override { return inner_->modelsRoot(); }
    QString repositoryDirectory() const override { return inner_->repositoryDirectory(); }
    bool isInstalled(const QString& folder) const override { return inner_->isInstalled(folder); }
    std::shared_ptr<tessaline::AsrManaging> load(const QString& folder, tessaline::ComputeUnits units) override {
        {
            std::unique_lock lock(mutex_);
            ++loads_;
            opened_.wait(lock, [this] { return open_; });
        }
        return inner_->load(folder, units);
    }
    void letThrough() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    int loads() {
        std::lock_guard lock(mutex_);
        return loads_;
    }

private:
    std::unique_ptr<tessaline::AsrEngineBackend> inner_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int loads_ = 0;
};

void saveShot(const QString& name, const QImage& image) {
    const QString folder = qEnvironmentVariable("CORVELLA_E2E_SHOTS");
    if (folder.isEmpty() || image.isNull()) return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

class DictationStartE2E : public ::testing::Test {
protected:
    tessaline::Preferences& prefs = tessaline::Preferences::standard();
    std::unique_ptr<AppState> state;
    std::unique_ptr<DictationController> controller;
    HeldLoader* loader = nullptr;
    QStringList typed;
    testsupport::XTestPerson hands;
    testsupport::LogCapture log;

    void SetUp() override {
        prefs.setValue(QStringLiteral("voice_audio_duck_mode"), QStringLiteral("off"));
        tessaline::TranscriptionRuntime::use(
            {QStringLiteral("CorvellaTranscribe"), QStringLiteral("com.corvella.app"), std::nullopt});
        const QString root = tessaline::AsrModels::modelsRootDirectory(QStringLiteral("com.corvella.app"));
        ASSERT_TRUE(enginetest::installRelease(kModels + QStringLiteral("/parakeet-ultra-coreml"),
                                               root + QStringLiteral("/parakeet-ultra-coreml")));
        TranscriptionService::Options options;
        options.checksForUpdates = false;
        auto held =
            std::make_unique<HeldLoader>(tessaline::AsrEngineBackend::standard(QStringLiteral("com.corvella.app")));
        loader = held.get();
        options.backend = std::move(held);
        TranscriptionService::installShared(std::make_unique<TranscriptionService>(
            std::make_shared<enginetest::InstalledRelease>(), std::move(options)));
        TranscriptionService::shared().refreshInstallState();

        state = std::make_unique<AppState>(prefs, nullptr, tessaline::Clock::system());
        DictationServices services = DictationServices::live();
        // Nothing has the focus to type into: the words are caught as they would be typed.
        services.deliver = [this](QString text) -> QCoro::Task<TextDelivery::Outcome> {
            typed << text;
            co_return TextDelivery::Outcome::inserted();
        };
        services.caretBounds = [] { return std::optional<QRectF>(); };
        services.textAroundCaret = [] { return std::optional<tessaline::CaretText>(); };
        controller = std::make_unique<DictationController>(*state, std::move(services));
        controller->applyDictationSettings();
        ASSERT_TRUE(testsupport::spinUntil([&] { return controller->monitor() != nullptr; }, 20s))
            << "the dictation key was not armed";
    }
    void TearDown() override {
        if (loader) loader->letThrough();
        testsupport::spinUntil([&] { return controller->indicator().state() == SessionState::idle; }, 20s);
        // The load runs on the recogniser's own thread: the service goes only once it has ended.
        testsupport::spinUntil([] { return !TranscriptionService::shared().engine().isLoading(); }, 60s);
        controller.reset();
        state.reset();
        TranscriptionService::installShared(nullptr);
    }
    bool idle() const { return controller->indicator().state() == SessionState::idle; }
    QImage indicatorPicture() {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (auto* quick = qobject_cast<QQuickWindow*>(window);
                quick && quick->isVisible() && quick->title() == QStringLiteral("Corvella indicator"))
                return quick->grabWindow();
        return {};
    }
};

}  // namespace

TEST_F(DictationStartE2E, WithNoMicrophoneThePlateAndTheMenuSayWhyNothingWasHeard) {
    loader->letThrough();
    testsupport::ScreenReaderEar ear(QStringLiteral(SCREEN_READER_EAR));
    ASSERT_TRUE(ear.isReady());
    LaunchServices launch;
    auto item = std::make_unique<platform::FakeStatusItem>();
    platform::FakeStatusItem* tray = item.get();
    MenuBarController menuBar(*state, std::move(item), launch);

    hands.key(XK_Alt_R, true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return state->lastError().has_value(); }, 20s))
        << "holding the key with no microphone left no word of it";
    hands.key(XK_Alt_R, false);
    ASSERT_TRUE(testsupport::spinUntil([&] { return idle(); }, 10s));
    EXPECT_EQ(state->lastError(), QStringLiteral("No microphone is connected."));
    EXPECT_EQ(state->permissionState(), PermissionState::ready) << "no permission is missing: a microphone is";
    EXPECT_EQ(tray->description(), QStringLiteral("Corvella"));
    EXPECT_EQ(log.count(QStringLiteral("recording failed to start: No microphone is connected.")), 1);

    // The plate says it where the user types, and a screen reader says it aloud.
    ASSERT_TRUE(controller->indicator().notice());
    EXPECT_EQ(controller->indicator().notice()->message, QStringLiteral("No microphone is connected."));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !indicatorPicture().isNull(); }, 5s)) << "no plate on screen";
    QTest::qWait(300);
    saveShot(QStringLiteral("9-no-microphone-plate"), indicatorPicture());
    EXPECT_TRUE(testsupport::spinUntil([&] { return !ear.heard().isEmpty(); }, 10s));
    EXPECT_EQ(ear.heard(), QStringList{QStringLiteral("notification\tNo microphone is connected.")});

    tray->open();
    const QList<QAction*> items = tray->menu()->actions();
    ASSERT_GE(items.size(), 3);
    // The fake tray's menu is narrow: the notice may wrap.
    EXPECT_EQ(items[0]->text().replace(u'\n', u' '), QStringLiteral("No microphone is connected."));
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_TRUE(items[1]->isSeparator());
    tray->menu()->popup(QGuiApplication::primaryScreen()->geometry().center());
    QTest::qWait(300);
    saveShot(QStringLiteral("9-no-microphone-menu"), tray->menu()->grab().toImage());
    tray->menu()->hide();
    EXPECT_TRUE(typed.isEmpty());
}

TEST_F(DictationStartE2E, PressedWhileTheModelLoadsItLoadsOnceAndTheIndicatorSaysSo) {
    QFile microphone(qEnvironmentVariable("CORVELLA_E2E_MIC"));
    ASSERT_TRUE(microphone.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QFile tones(qEnvironmentVariable("CORVELLA_E2E_TONES"));
    ASSERT_TRUE(tones.open(QIODevice::ReadOnly));
    // The launch's warm-up has started the one load; the loader holds it.
    ASSERT_TRUE(testsupport::spinUntil([&] { return loader->loads() == 1; }, 20s));

    hands.key(XK_Alt_R, true);
    QTest::qWait(500);
    microphone.write(tones.readAll());
    ASSERT_TRUE(testsupport::spinUntil([&] { return controller->indicator().isCapturing(); }, 20s));
    QTest::qWait(2000);  // the three words, spoken
    EXPECT_TRUE(controller->indicator().isModelLoading());
    saveShot(QStringLiteral("10-loading-while-holding"), indicatorPicture());
    hands.key(XK_Alt_R, false);
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return controller->indicator().state() == SessionState::transcribing; }, 10s));
    // Released before the model is ready: the indicator says why the words wait.
    QTest::qWait(2000);
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_TRUE(controller->indicator().isModelLoading());
    saveShot(QStringLiteral("10-loading-after-release"), indicatorPicture());

    loader->letThrough();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !typed.isEmpty(); }, 60s)) << "the words never came";
    ASSERT_TRUE(testsupport::spinUntil([&] { return idle(); }, 10s));
    EXPECT_TRUE(typed.first().contains(QStringLiteral("bravo"), Qt::CaseInsensitive)) << typed.first().toStdString();
    EXPECT_EQ(typed.size(), 1);
    EXPECT_FALSE(controller->indicator().isModelLoading());
    // The launch's warm-up, the key's and the release's all waited for the same load.
    EXPECT_EQ(loader->loads(), 1);
    EXPECT_EQ(log.count(QStringLiteral("models ready after")), 1);
    EXPECT_EQ(log.count(QStringLiteral("(models not ready at release)")), 1);
    EXPECT_EQ(log.count(QStringLiteral("(models ready at release)")), 0);
}
