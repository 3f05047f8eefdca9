#include "Corvella/dictation/CorrectionLearning.h"
#include "Corvella/dictation/ModifierKeyMonitor.h"
#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/AccessibilityBus.h"
#include "platform/accessibility/AccessibleElement.h"
#include "platform/accessibility/Announcer.h"
#include "support/ScreenReaderEar.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <optional>

// X11 last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// glib names a struct member `signals`, which Qt's keyword macro would rewrite.
#undef signals
#include <atspi/atspi.h>

using namespace corvella;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using tessaline::SettingsKey;
using tessaline::SettingsKeys::rawValue;

namespace {

const QString dictated = u"I use kubernetis daily"_s;

// A second X client that types through XTest, as a person at the keyboard would.
class Keyboard {
public:
    Keyboard() : display_(XOpenDisplay(nullptr)) {}
    ~Keyboard() {
        if (display_) XCloseDisplay(display_);
    }
    void tap(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
        // Lets the tap and the field take each key before the next.
        testsupport::spinUntil([] { return false; }, 15ms);
    }
    void type(const QString& text) {
        for (QChar c : text) tap(c == u' ' ? XK_space : XStringToKeysym(QString(c).toLatin1().constData()));
    }

private:
    Display* display_;
};

// Starts the field window with the given field focused and waits until it says so.
void startFieldWindow(QProcess& window, const QString& which) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(FIELD_WINDOW), {which, dictated});
    ASSERT_TRUE(window.waitForStarted());
    ASSERT_TRUE(testsupport::spinUntil([&] { return window.readAllStandardOutput().contains("ready"); }, 20s));
}

struct AccessibilityE2E : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + u"/prefs.conf"_s};
    QProcess window;

    void TearDown() override {
        window.kill();
        window.waitForFinished();
    }

    // Starts the window with the given field focused and waits until the bus shows its text.
    void open(const QString& which) {
        // Connected first, so that the window's focus events reach our listener.
        platform::AccessibilityClient::shared().focusedElement(100ms);
        ASSERT_NO_FATAL_FAILURE(startFieldWindow(window, which));
        ASSERT_TRUE(testsupport::spinUntil(
            [&] {
                const auto e = platform::AccessibilityClient::shared().focusedElement(500ms);
                return e && e->processIdentifier() == window.processId();
            },
            20s))
            << "the field never showed on the accessibility bus";
    }
};

TEST_F(AccessibilityE2E, ReadsTheFocusedFieldItsCaretAndTheTextBeforeIt) {
    open(u"plain"_s);
    EXPECT_EQ(FocusedFieldSnapshot::read(), (FocusedFieldSnapshot{qint32(window.processId()), dictated}));
    // The caret is at the end.
    EXPECT_EQ(FocusedFieldSnapshot::textAroundCaret(), (tessaline::CaretText{dictated, QString()}));
    const auto caret = FocusedFieldSnapshot::caretBounds();
    ASSERT_TRUE(caret.has_value());
    EXPECT_GT(caret->height(), 0);
}

// Run by FocusGivenBeforeListeningIsFoundBySearch in a process of its own: its first question to
// the bus comes after the field took the focus, so no focus event names the field and it is
// found by walking the active window.
TEST(AccessibilityE2EChild, FindsAFieldFocusedBeforeItListened) {
    if (qEnvironmentVariable("CORVELLA_E2E_CHILD") != u"search"_s)
        GTEST_SKIP() << "only as the child of FocusGivenBeforeListeningIsFoundBySearch";
    QProcess window;
    ASSERT_NO_FATAL_FAILURE(startFieldWindow(window, u"plain"_s));
    const FocusedFieldSnapshot expected{qint32(window.processId()), dictated};
    EXPECT_TRUE(testsupport::spinUntil([&] { return FocusedFieldSnapshot::read() == expected; }, 20s));
    window.kill();
    window.waitForFinished();
}

// Runs the child case `test` of this program in a process of its own, with `env` added; it must pass
// and end normally.
void runChild(const QString& test, const QList<std::pair<QString, QString>>& env) {
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env) environment.insert(name, value);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=AccessibilityE2EChild."_s + test});
    ASSERT_TRUE(child.waitForFinished(90'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST(AccessibilityE2ESearch, FocusGivenBeforeListeningIsFoundBySearch) {
    runChild(u"FindsAFieldFocusedBeforeItListened"_s, {{u"CORVELLA_E2E_CHILD"_s, u"search"_s}});
}

// What a delivery's password check answers while a field's gaining the focus has not yet reached anyone
// else in this process: told by a listener registered ahead of the others, once the test starts it.
std::atomic<bool> askWhenAPlainFieldGainsFocus{false};
std::optional<bool> secureWhileFocusUnheard;

void askBeforeOthersHear(const AtspiEvent* event) {
    if (!askWhenAPlainFieldGainsFocus || !event->source || event->detail1 != 1) return;
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(event->source, &error);
    if (error) g_error_free(error);
    if (role == ATSPI_ROLE_PASSWORD_TEXT) return;
    askWhenAPlainFieldGainsFocus = false;
    secureWhileFocusUnheard = platform::Accessibility::shared().isSecureInputEnabled();
}

// Run by AFocusLeavingAPasswordFieldEndsSecureInputBeforeItsEventIsHeard in a process of its own, so that
// its listener is the first. The focus goes from the password field to the plain one; the check made before
// this process has heard of it must follow the field that has the focus, not the last event heard.
TEST(AccessibilityE2EChild, TheFieldThatHasTheFocusDecidesSecureInput) {
    if (qEnvironmentVariable("CORVELLA_E2E_CHILD") != u"unheard"_s)
        GTEST_SKIP() << "only as the child of AFocusLeavingAPasswordFieldEndsSecureInputBeforeItsEventIsHeard";
    platform::AccessibilityBus::addFocusListener(askBeforeOthersHear);
    // The others listen from here on.
    platform::Accessibility::shared();
    platform::AccessibilityClient::shared().focusedElement(100ms);
    QProcess window;
    ASSERT_NO_FATAL_FAILURE(startFieldWindow(window, u"password"_s));
    ASSERT_TRUE(testsupport::spinUntil([] { return platform::Accessibility::shared().isSecureInputEnabled(); }, 20s))
        << "the password field was never taken for one";

    askWhenAPlainFieldGainsFocus = true;
    window.write("plain\n");
    ASSERT_TRUE(testsupport::spinUntil([] { return secureWhileFocusUnheard.has_value(); }, 20s))
        << "no focus event came for the plain field";
    EXPECT_FALSE(*secureWhileFocusUnheard) << "secure input stayed on for a plain field";
    // Once heard, the same.
    EXPECT_FALSE(platform::Accessibility::shared().isSecureInputEnabled());
    window.kill();
    window.waitForFinished();
}

TEST(AccessibilityE2ESearch, AFocusLeavingAPasswordFieldEndsSecureInputBeforeItsEventIsHeard) {
    runChild(u"TheFieldThatHasTheFocusDecidesSecureInput"_s, {{u"CORVELLA_E2E_CHILD"_s, u"unheard"_s}});
}

// Run by AStaleBusAddressReadsNothingAndEndsNothing in a process of its own: its AT_SPI_BUS_ADDRESS
// names the bus of an earlier login, which the accessibility library takes over this session's.
TEST(AccessibilityE2EChild, WithAStaleBusAddressNothingIsReadAndNothingEnds) {
    if (qEnvironmentVariable("CORVELLA_E2E_CHILD") != u"stale"_s)
        GTEST_SKIP() << "only as the child of AStaleBusAddressReadsNothingAndEndsNothing";
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + u"/prefs.conf"_s};
    prefs.setValue(rawValue(SettingsKey::voiceLearnCorrections), true);
    QElapsedTimer timer;
    timer.start();
    // A field snapshot, the checks of correction learning, a delivery's password check, a notice said.
    EXPECT_EQ(FocusedFieldSnapshot::read(), std::nullopt);
    auto env = CorrectionLearning::Environment::standard(&prefs);
    EXPECT_FALSE(env.focusIsPasswordField());
    // The window, where a window manager names one, and no element.
    if (const auto identity = env.focusIdentity()) {
        EXPECT_TRUE(identity->endsWith(u'|')) << identity->toStdString();
    }
    EXPECT_FALSE(platform::Accessibility::shared().isSecureInputEnabled());
    EXPECT_EQ(FocusedFieldSnapshot::textAroundCaret(), std::nullopt);
    platform::Announcer::announce(u"Your text is on the clipboard."_s, false);
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(AccessibilityE2E, AStaleBusAddressReadsNothingAndEndsNothing) {
    open(u"plain"_s);  // a focused field on this session's bus, which the child must not reach
    QTemporaryDir earlierLogin;
    runChild(u"WithAStaleBusAddressNothingIsReadAndNothingEnds"_s,
             {{u"CORVELLA_E2E_CHILD"_s, u"stale"_s},
              {u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s},
              {u"AT_SPI_BUS_ADDRESS"_s, u"unix:path="_s + earlierLogin.path() + u"/at-spi/bus"_s}});
}

TEST_F(AccessibilityE2E, APasswordFieldIsRefusedAndStartsNoListening) {
    open(u"password"_s);
    const auto element = platform::AccessibilityClient::shared().focusedElement(500ms);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->isPasswordField(), true);
    EXPECT_EQ(FocusedFieldSnapshot::read(), std::nullopt);
    EXPECT_EQ(FocusedFieldSnapshot::textAroundCaret(), std::nullopt);

    prefs.setValue(rawValue(SettingsKey::voiceLearnCorrections), true);
    auto env = CorrectionLearning::Environment::standard(&prefs);
    QStringList listens;
    CorrectionLearning learning([&](auto handler) { listens << (handler ? u"on"_s : u"off"_s); }, env);
    learning.watchAfterInsertion(dictated, std::nullopt);
    EXPECT_FALSE(learning.isListening());
    EXPECT_FALSE(listens.contains(u"on"_s));
    EXPECT_FALSE(learning.observer().isCapturingBaseline());
}

TEST_F(AccessibilityE2E, AnEditTypedAfterDeliveryIsLearned) {
    open(u"plain"_s);
    prefs.setValue(rawValue(SettingsKey::voiceLearnCorrections), true);

    // The key tap counts the keys typed, as in the application.
    CorrectionLearning::installKeyDecoder();
    ModifierKeyMonitor monitor(platform::Accessibility::shared());
    monitor.configure(prefs);
    monitor.start();
    ASSERT_TRUE(monitor.isRunning());

    auto env = CorrectionLearning::Environment::standard(&prefs);
    env.isRealWord = [](const QString& w) { return w == u"i" || w == u"use" || w == u"daily"; };
    CorrectionLearning learning([&](auto handler) { monitor.setOnTypedKey(std::move(handler)); }, env);
    QList<tessaline::CorrectionCandidate> learned;
    learning.onLearned = [&](const tessaline::CorrectionCandidate& c) { learned << c; };

    learning.watchAfterInsertion(dictated, std::nullopt);
    EXPECT_FALSE(learning.isListening());  // the field is readable: no keys are listened to
    ASSERT_TRUE(testsupport::spinUntil([&] { return learning.observer().hasOpenWindow(); }, 10s));

    Keyboard keyboard;
    for (int k = 0; k < 16; ++k) keyboard.tap(XK_BackSpace);
    keyboard.type(u"kubernetes daily"_s);

    ASSERT_TRUE(testsupport::spinUntil([&] { return !learned.isEmpty(); }, 20s));
    EXPECT_EQ(learned[0], (tessaline::CorrectionCandidate{u"kubernetis"_s, u"kubernetes"_s, u"use"_s, u"daily"_s}));
    QStringList triggers;
    for (const auto& e : LearnedDictionaryStore(prefs).entries()) triggers += e.triggers;
    EXPECT_EQ(triggers, QStringList{u"kubernetis"_s});
    monitor.stop();
    DictationNeighbours::shared() = DictationNeighbours{};
}

TEST(AnnouncementE2E, AScreenReaderHearsEachAnnouncementInTurn) {
    testsupport::ScreenReaderEar ear(QStringLiteral(SCREEN_READER_EAR));
    ASSERT_TRUE(ear.isReady()) << "no screen reader listened, or the toolkit never joined the bus";
    // A failure, the clipboard notice, and the same words twice in quick succession: each is said.
    const QList<std::pair<QString, bool>> said = {{u"That didn\u2019t come through."_s, true},
                                                  {u"Your text is on the clipboard."_s, false},
                                                  {u"Learned kubernetis as kubernetes"_s, false},
                                                  {u"Learned kubernetis as kubernetes"_s, false}};
    QStringList expected;
    for (const auto& [text, urgent] : said) {
        platform::Announcer::announce(text, urgent);
        expected << u"notification\t"_s + text;
    }
    EXPECT_TRUE(testsupport::spinUntil([&] { return ear.heard().size() >= expected.size(); }, 10s));
    EXPECT_EQ(ear.heard(), expected);
    // Nothing to say is not said.
    platform::Announcer::announce(QString(), true);
    testsupport::spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(ear.heard(), expected);
}

}  // namespace
