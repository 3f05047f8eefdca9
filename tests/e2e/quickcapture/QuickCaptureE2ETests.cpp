#include "Corvella/indicator/OverlayPanel.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/quickcapture/CaptureController.h"
#include "Corvella/quickcapture/CapturePanelWindow.h"
#include "Corvella/quickcapture/ScreenRecordingCapture.h"
#include "Corvella/quickcapture/ScreenshotCapture.h"
#include "TessalineUtils/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQuickView>
#include <QRasterWindow>
#include <QTemporaryDir>

#include <gst/gst.h>

#include "support/XTestPerson.h"

using corvella::NotesLibrary;
using corvella::NotesLocation;
using corvella::NoteStore;
using corvella::quickcapture::CaptureController;
using corvella::quickcapture::CaptureControllerServices;
using corvella::quickcapture::CapturePanelWindow;
using corvella::quickcapture::ScreenRecordingCapture;
using corvella::quickcapture::ScreenshotCapture;
using namespace std::chrono_literals;

namespace {

// Where the pictures of the panel go when CORVELLA_SCREENSHOT_DIR names a folder, to be looked at.
void keepPicture(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name));
}

// A plain window of a known size to be picked.
class TestWindow final : public QRasterWindow {
public:
    TestWindow() {
        setTitle(QStringLiteral("Capture target"));
        resize(320, 200);
        setPosition(400, 300);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(), size()), QColor(30, 120, 200));
        painter.fillRect(QRect(20, 20, 80, 40), Qt::yellow);
    }
};

QPoint centreOf(const QWindow& window) {
    return window.geometry().center();
}

class QuickCaptureE2E : public ::testing::Test {
protected:
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    QString temporaries = dir.filePath(QStringLiteral("tmp"));
    void SetUp() override { QDir().mkpath(temporaries); }
    // On screen and settled, so that a click lands on it.
    static bool shown(QWindow& window) {
        window.show();
        if (!testsupport::spinUntil([&] { return window.isExposed(); }, 10s)) return false;
        testsupport::spinUntil([] { return false; }, 300ms);
        return true;
    }
};

TEST_F(QuickCaptureE2E, ThePanelTakesTheKeysSavesOnCtrlReturnAndClosesOnEscape) {
    NotesLibrary library(NoteStore{dir.filePath(QStringLiteral("Notes")), false}, NotesLocation::local,
                         NotesLibrary::Environment{nullptr, &prefs, {}});
    CaptureControllerServices services;
    services.library = [&]() -> NotesLibrary& { return library; };
    services.preferences = &prefs;
    services.temporaryFolder = temporaries;
    services.makePanel = [](CaptureController& c) { return std::make_unique<CapturePanelWindow>(c); };
    CaptureController controller(services);
    testsupport::XTestPerson person;
    person.moveTo({5, 5});

    controller.toggleFromShortcut();
    auto* window = static_cast<CapturePanelWindow*>(controller.panel());
    ASSERT_TRUE(window);
    QQuickView* view = window->overlay().window();
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->isActive(); }, 10s)) << "the panel takes the keys";
    auto* editor = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("editor"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(testsupport::spinUntil([&] { return editor->hasActiveFocus(); }, 10s)) << "focus in the editor";
    EXPECT_EQ(view->size(), QSize(580, 400));
    keepPicture(view->grabWindow(), QStringLiteral("capture-panel-empty.png"));

    person.typeText("buy more tea");
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return controller.model().text() == QStringLiteral("buy more tea"); }, 10s));
    keepPicture(view->grabWindow(), QStringLiteral("capture-panel-typed.png"));
    person.chord(XK_Control_L, XK_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return library.notes().size() == 1; }, 10s));
    EXPECT_EQ(library.notes().first().body, QStringLiteral("buy more tea"));
    testsupport::spinUntil([] { return false; }, 300ms);
    keepPicture(view->grabWindow(), QStringLiteral("capture-panel-saved.png"));
    EXPECT_TRUE(testsupport::spinUntil([&] { return !window->isVisible(); }, 10s)) << "closes after the confirmation";

    ASSERT_TRUE(testsupport::spinUntil([&] { return !view->isActive(); }, 10s));
    controller.showCapture();
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->isActive(); }, 10s));
    EXPECT_EQ(controller.model().text(), QString()) << "a new capture starts empty";
    // Typed and closed with Escape, unsaved: the panel opens again with it.
    person.typeText("call the bank");
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return controller.model().text() == QStringLiteral("call the bank"); }, 10s));
    person.type(XK_Escape);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !window->isVisible(); }, 10s));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !view->isActive(); }, 10s));
    controller.toggleFromShortcut();
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->isActive(); }, 10s));
    EXPECT_EQ(controller.model().text(), QStringLiteral("call the bank")) << "Escape dropped what was typed";
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("call the bank"));
    person.type(XK_Escape);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !window->isVisible(); }, 10s));
}

TEST_F(QuickCaptureE2E, AScreenshotOfAWindowPickedByClickHasTheWindowsSize) {
    TestWindow target;
    ASSERT_TRUE(shown(target));
    testsupport::XTestPerson person;
    auto& screens = platform::screencapture::ScreenCaptureSystem::live();

    // Escape cancels.
    std::optional<std::optional<QString>> answer;
    auto cancelled = std::make_unique<ScreenshotCapture>(screens, tessaline::Clock::system(), temporaries);
    cancelled->completion = [&](std::optional<QString> file) { answer = file; };
    cancelled->present();
    ASSERT_TRUE(screens.picker().isActive());
    testsupport::spinUntil([] { return false; }, 200ms);
    person.type(XK_Escape);
    ASSERT_TRUE(testsupport::spinUntil([&] { return answer.has_value(); }, 10s));
    EXPECT_FALSE(answer->has_value());

    answer.reset();
    auto shot = std::make_unique<ScreenshotCapture>(screens, tessaline::Clock::system(), temporaries);
    shot->completion = [&](std::optional<QString> file) { answer = file; };
    shot->present();
    testsupport::spinUntil([] { return false; }, 200ms);
    person.click(centreOf(target));
    ASSERT_TRUE(testsupport::spinUntil([&] { return answer.has_value(); }, 10s));
    ASSERT_TRUE(answer->has_value());
    EXPECT_TRUE((*answer)->startsWith(temporaries + QStringLiteral("/Screenshot ")));
    const QImage image(**answer);
    EXPECT_EQ(image.size(), QSize(320, 200));
    EXPECT_EQ(QColor(image.pixel(160, 150)), QColor(30, 120, 200));
    EXPECT_FALSE(screens.picker().isActive());
}

// Decodes the movie to its end: the frames seen and the size of the last.
struct Played {
    int frames = 0;
    QSize size;
    bool reachedEnd = false;
};
Played playMovie(const QString& file) {
    Played played;
    if (!gst_init_check(nullptr, nullptr, nullptr)) return played;
    GstElement* pipeline =
        gst_parse_launch("filesrc name=src ! qtdemux ! avdec_h264 ! fakesink name=sink signal-handoffs=true", nullptr);
    if (!pipeline) return played;
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(src, "location", file.toLocal8Bit().constData(), nullptr);
    gst_object_unref(src);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    void (*handoff)(GstElement*, GstBuffer*, GstPad*, gpointer) = [](GstElement*, GstBuffer*, GstPad* pad,
                                                                     gpointer data) {
        auto* p = static_cast<Played*>(data);
        ++p->frames;
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            const GstStructure* s = gst_caps_get_structure(caps, 0);
            int w = 0, h = 0;
            gst_structure_get_int(s, "width", &w);
            gst_structure_get_int(s, "height", &h);
            p->size = QSize(w, h);
            gst_caps_unref(caps);
        }
    };
    g_signal_connect(sink, "handoff", G_CALLBACK(handoff), &played);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    played.reachedEnd = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return played;
}

TEST_F(QuickCaptureE2E, ATwoSecondRecordingOfAPickedWindowPlays) {
    TestWindow target;
    ASSERT_TRUE(shown(target));
    testsupport::XTestPerson person;
    ScreenRecordingCapture recording(platform::screencapture::ScreenCaptureSystem::live(), tessaline::Clock::system(),
                                     temporaries);
    std::optional<std::optional<QString>> answer;
    recording.start([] {}, [&](std::optional<QString> file) { answer = file; });
    testsupport::spinUntil([] { return false; }, 200ms);
    person.click(centreOf(target));
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return recording.phase() == ScreenRecordingCapture::Phase::recording; }, 10s))
        << "answer: " << (answer ? "given" : "none");
    testsupport::spinUntil([] { return false; }, 2s);
    recording.stop();
    ASSERT_TRUE(testsupport::spinUntil([&] { return answer.has_value(); }, 20s));
    ASSERT_TRUE(answer->has_value());
    EXPECT_TRUE((*answer)->endsWith(u".mov"));
    const Played played = playMovie(**answer);
    EXPECT_TRUE(played.reachedEnd);
    EXPECT_GE(played.frames, 20) << "about 2 s at up to 30 frames a second";
    EXPECT_EQ(played.size, QSize(320, 200));
}

}  // namespace
