#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/dictation/GlobalShortcuts.h"
#include "Corvella/dictation/ModifierKeyMonitor.h"
#include "TessalineDictation/Insertion/TextInsertion.h"
#include "TessalineUtils/Preferences.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/keys/GlobalKeyGrabber.h"
#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeySynthesizer.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/workspace/Workspace.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <thread>

// X11 last: its macros clash with Qt names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace corvella;
using namespace std::chrono_literals;

namespace {

// Physical keys on the X server's evdev keymap.
constexpr unsigned int kAltL = 64, kAltR = 108, kSuperL = 133, kKeyC = 54, kKeyQ = 24, kKeyX = 53;

// A second X client that presses keys through XTest, as a person at the keyboard would.
class Keyboard {
public:
    Keyboard() : display_(XOpenDisplay(nullptr)) {}
    ~Keyboard() {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }
    void down(unsigned int code) { send(code, true); }
    void up(unsigned int code) { send(code, false); }
    void tap(unsigned int code) {
        down(code);
        up(code);
    }
    // The keymap as the server holds it now.
    std::vector<KeySym> keymap() {
        int min = 0, max = 0, per = 0;
        XDisplayKeycodes(display_, &min, &max);
        KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(min), max - min + 1, &per);
        std::vector<KeySym> out(syms, syms + (max - min + 1) * per);
        XFree(syms);
        return out;
    }

private:
    void send(unsigned int code, bool press) {
        XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
        XSync(display_, False);
    }
    Display* display_;
};

// Records the physical keys it receives.
class Probe : public QWidget {
public:
    Probe() { setFocusPolicy(Qt::StrongFocus); }
    std::vector<quint32> pressed;

protected:
    void keyPressEvent(QKeyEvent* event) override { pressed.push_back(event->nativeScanCode()); }
};

struct KeysE2E : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.conf")};
    Keyboard keyboard;
    QWidget window;
    Probe* probe = new Probe;
    QLineEdit* field = new QLineEdit;

    void SetUp() override {
        ASSERT_TRUE(keyboard.display());
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(probe);
        layout->addWidget(field);
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(testsupport::spinUntil([&] { return window.isActiveWindow(); }));
    }
    void TearDown() override { DictationNeighbours::shared() = DictationNeighbours{}; }
    void focus(QWidget* w) {
        w->setFocus();
        ASSERT_TRUE(testsupport::spinUntil([&] { return w->hasFocus(); }));
    }
    // Lets the server and this process exchange events for a moment.
    static void settle(std::chrono::milliseconds span = 150ms) {
        testsupport::spinUntil([] { return false; }, span);
    }
};

TEST_F(KeysE2E, DictationKeyActivatesDeactivatesAndKeepsBoundLettersBack) {
    DictationNeighbours::shared().loadLanguageShortcuts = [] {
        return std::vector<LanguageShortcutEntry>{{QStringLiteral("de"), QStringLiteral("Q"), std::nullopt}};
    };
    focus(probe);
    ModifierKeyMonitor monitor(platform::Accessibility::shared());
    monitor.configure(prefs);  // Right Alt, hold to record
    QStringList calls;
    monitor.onActivate = [&](bool) { calls << QStringLiteral("activate"); };
    monitor.onDeactivate = [&] { calls << QStringLiteral("deactivate"); };
    monitor.onLetterBound = [&](const LetterBinding& b) { calls << "letter " + b.code; };
    monitor.start();
    ASSERT_TRUE(monitor.isRunning());
    settle();

    auto count = [&](unsigned int code) { return std::count(probe->pressed.begin(), probe->pressed.end(), code); };
    keyboard.down(kAltR);
    ASSERT_TRUE(testsupport::spinUntil([&] { return calls.size() >= 1; }));
    settle(150ms);  // a person's pause between the key and a letter
    keyboard.tap(kKeyQ);
    keyboard.tap(kKeyX);
    ASSERT_TRUE(testsupport::spinUntil([&] { return count(kKeyX) == 1; }));
    keyboard.up(kAltR);
    ASSERT_TRUE(testsupport::spinUntil([&] { return calls.size() >= 3; }));
    EXPECT_EQ(calls, (QStringList{"activate", "letter de", "deactivate"}));
    settle();
    EXPECT_EQ(std::count(probe->pressed.begin(), probe->pressed.end(), kKeyQ), 0);  // kept back
    EXPECT_EQ(std::count(probe->pressed.begin(), probe->pressed.end(), kKeyX), 1);  // passed on
    EXPECT_EQ(std::count(probe->pressed.begin(), probe->pressed.end(), kAltR), 0);  // swallowed press

    // Another key on its own reaches the window unchanged, and starts nothing.
    keyboard.tap(kKeyQ);
    ASSERT_TRUE(testsupport::spinUntil([&] { return count(kKeyQ) == 1; }));
    settle();
    EXPECT_EQ(calls.size(), 3);
    monitor.stop();
}

// A window manager's shortcuts (Alt+Escape, Super+Q) take those keys with those modifiers only: the tap
// keeps a bound letter back with the dictation key held all the same, still sees Escape pressed twice
// with Alt (a cancel), and the log names the keys and the modifiers another application holds, not the
// dictation key.
TEST_F(KeysE2E, KeysAnotherApplicationGrabsWithSomeModifiersAreKeptBackWithTheOthers) {
    constexpr unsigned int kEscape = 9;
    DictationNeighbours::shared().loadLanguageShortcuts = [] {
        return std::vector<LanguageShortcutEntry>{{QStringLiteral("de"), QStringLiteral("Q"), std::nullopt}};
    };
    Window root = DefaultRootWindow(keyboard.display());
    XGrabKey(keyboard.display(), kEscape, Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
    XGrabKey(keyboard.display(), kKeyQ, Mod4Mask, root, False, GrabModeAsync, GrabModeAsync);
    XSync(keyboard.display(), False);
    static QStringList warnings;
    warnings.clear();
    auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtWarningMsg) warnings << msg;
    });
    const auto restore = qScopeGuard([&] { qInstallMessageHandler(previous); });
    focus(probe);
    ModifierKeyMonitor monitor(platform::Accessibility::shared());
    monitor.configure(prefs);  // Right Alt, hold to record
    QStringList calls;
    monitor.onActivate = [&](bool) { calls << QStringLiteral("activate"); };
    monitor.onLetterBound = [&](const LetterBinding& b) { calls << "letter " + b.code; };
    monitor.onCancel = [&] { calls << QStringLiteral("cancel"); };
    monitor.start();
    ASSERT_TRUE(monitor.isRunning());
    settle();

    keyboard.down(kAltR);
    ASSERT_TRUE(testsupport::spinUntil([&] { return calls.size() >= 1; }));
    settle();
    keyboard.tap(kKeyQ);
    ASSERT_TRUE(testsupport::spinUntil([&] { return calls.size() >= 2; }));
    keyboard.tap(kEscape);
    keyboard.tap(kEscape);
    ASSERT_TRUE(testsupport::spinUntil([&] { return calls.size() >= 3; }));
    keyboard.up(kAltR);
    settle();
    EXPECT_EQ(calls, (QStringList{"activate", "letter de", "cancel"}));
    EXPECT_EQ(std::count(probe->pressed.begin(), probe->pressed.end(), kKeyQ), 0) << "the letter was not kept back";
    EXPECT_EQ(monitor.dictationKeySharing(), KeySharing::none) << "the dictation key is Corvella's alone";
    monitor.stop();

    // Another application's shortcut on the dictation key itself (Ctrl+Right Alt) is told of as such.
    XGrabKey(keyboard.display(), kAltR, ControlMask, root, False, GrabModeAsync, GrabModeAsync);
    XSync(keyboard.display(), False);
    monitor.start();
    ASSERT_TRUE(monitor.isRunning());
    EXPECT_EQ(monitor.dictationKeySharing(), KeySharing::someModifiers);
    monitor.stop();
    XUngrabKey(keyboard.display(), kAltR, ControlMask, root);

    const QString said = warnings.join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("the key Escape is another application's shortcut with Alt"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("the key q is another application's shortcut with Super"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("the key Alt_R is another application's shortcut with Ctrl"))) << said.toStdString();
    XUngrabKey(keyboard.display(), kEscape, Mod1Mask, root);
    XUngrabKey(keyboard.display(), kKeyQ, Mod4Mask, root);
    XSync(keyboard.display(), False);
}

TEST_F(KeysE2E, TypedTextArrivesExactlyAndTheKeymapIsPutBack) {
    focus(field);
    const auto before = keyboard.keymap();
    const QString text = QStringLiteral("Grüße, café: ß 日本語 😀 and ÉÜ!");
    auto& keys = platform::KeySynthesizer::shared();
    ASSERT_TRUE(keys.isAvailable());
    EXPECT_TRUE(testsupport::await(keys.typeText(text)));
    EXPECT_TRUE(testsupport::spinUntil([&] { return field->text() == text; }, 5s)) << field->text().toStdString();
    settle(300ms);
    EXPECT_EQ(keyboard.keymap(), before);
}

TEST_F(KeysE2E, TypingIgnoresCapsLockAndTheActiveLayoutAndLeavesBothAsFound) {
    focus(field);
    Display* d = keyboard.display();
    // A user with a second layout active and Caps Lock on.
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us,ru")}), 0);
    settle(300ms);
    XkbLockGroup(d, XkbUseCoreKbd, 1);
    XkbLockModifiers(d, XkbUseCoreKbd, LockMask, LockMask);
    XSync(d, False);
    settle(300ms);
    const QString text = QStringLiteral("Hello, World 42");
    EXPECT_TRUE(testsupport::await(platform::KeySynthesizer::shared().typeText(text)));
    EXPECT_TRUE(testsupport::spinUntil([&] { return field->text() == text; }, 5s)) << field->text().toStdString();
    XkbStateRec state{};
    ASSERT_EQ(XkbGetState(d, XkbUseCoreKbd, &state), Success);
    EXPECT_EQ(state.locked_group, 1);
    EXPECT_EQ(state.locked_mods & LockMask, unsigned(LockMask));
    XkbLockModifiers(d, XkbUseCoreKbd, LockMask, 0);
    XkbLockGroup(d, XkbUseCoreKbd, 0);
    XSync(d, False);
    QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
    settle(300ms);
}

TEST_F(KeysE2E, TextTheLayoutLacksWithNoSpareKeyIsNotTypedInPart) {
    focus(field);
    Display* d = keyboard.display();
    // Every keycode carries a symbol: nothing is left to map a missing character onto.
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
    std::vector<int> filled;
    for (int kc = min; kc <= max; ++kc) {
        bool any = false;
        for (int i = 0; i < per; ++i) any = any || syms[(kc - min) * per + i] != NoSymbol;
        if (any) continue;
        KeySym sym = XK_F35;
        XChangeKeyboardMapping(d, kc, 1, &sym, 1);
        filled.push_back(kc);
    }
    XFree(syms);
    XSync(d, False);
    settle(300ms);
    // Reported as not typed, with nothing typed, so that the caller pastes the whole text.
    EXPECT_FALSE(testsupport::await(platform::KeySynthesizer::shared().typeText(QStringLiteral("ab 日本"))));
    settle(300ms);
    EXPECT_EQ(field->text(), QString());
    for (int kc : filled) {
        KeySym sym = NoSymbol;
        XChangeKeyboardMapping(d, kc, 1, &sym, 1);
    }
    XSync(d, False);
    settle(300ms);
}

TEST_F(KeysE2E, PastePathLeavesTheEarlierClipboardRestored) {
    focus(field);
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    const QString longText = QString(1001, QLatin1Char('p'));
    QStringList lines;
    const auto result = testsupport::await(tessaline::TextInsertion::insert(
        longText, tessaline::TextDestination::app, false, [&](const QString& l) { lines << l; }));
    EXPECT_EQ(result.path, tessaline::InsertionResult::Path::pasted);
    EXPECT_TRUE(testsupport::spinUntil([&] { return field->text() == longText; }, 5s));
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            return lines.contains(QStringLiteral("Clipboard restored (1 items); dictation left in clipboard history"));
        },
        5s))
        << lines.join('\n').toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));
}

TEST_F(KeysE2E, AClipboardOwnerThatNeverAnswersHoldsNeitherTheDeliveryNorTheLoop) {
    focus(field);
    // Another client takes both selections and never reads its events: no question to it is answered.
    Display* owner = XOpenDisplay(nullptr);
    ASSERT_TRUE(owner);
    auto closing = qScopeGuard([owner] { XCloseDisplay(owner); });
    const Window w = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(owner, XInternAtom(owner, "CLIPBOARD", False), w, CurrentTime);
    XSetSelectionOwner(owner, XA_PRIMARY, w, CurrentTime);
    XSync(owner, False);
    ASSERT_TRUE(testsupport::spinUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));
    bool turned = false;
    std::optional<bool> turnedBeforeTyping;
    QTimer::singleShot(0, [&] { turned = true; });
    QStringList lines;
    auto log = [&](const QString& line) {
        if (line.startsWith(QStringLiteral("deliver:"))) turnedBeforeTyping = turned;
        lines << line;
    };
    // Typed and copied, with the earlier clipboard to be put back: the earlier one is asked for first.
    const auto result = testsupport::await(
        tessaline::TextInsertion::insert(QStringLiteral("spoken"), tessaline::TextDestination::appAndClipboard, true, log));
    EXPECT_TRUE(result.inserted);
    EXPECT_EQ(turnedBeforeTyping, std::optional(true)) << "the main loop stood still while the owner was asked";
    EXPECT_TRUE(lines.contains(
        QStringLiteral("The clipboard's owner did not answer; the earlier clipboard is not put back")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(testsupport::spinUntil([&] { return field->text() == QStringLiteral("spoken"); }, 5s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("spoken"));
}

TEST_F(KeysE2E, KeysAreSaidToReachNoFieldWhenNoWindowOrAWindowManagersOwnHoldsTheFocus) {
    Display* d = keyboard.display();
    const Window root = DefaultRootWindow(d);
    auto& workspace = platform::Workspace::shared();
    ASSERT_TRUE(testsupport::spinUntil([&] { return workspace.focusTakesText(); }));  // our window's field
    auto standIn = [&](const char* type) {
        const Window w = XCreateSimpleWindow(d, root, 0, 0, 50, 50, 0, 0, 0);
        XClassHint hint{const_cast<char*>("stand-in"), const_cast<char*>("Stand-in")};
        XSetClassHint(d, w, &hint);
        if (type) {
            const Atom value = XInternAtom(d, type, False);
            XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&value), 1);
        }
        XMapWindow(d, w);
        XSync(d, False);
        return w;
    };
    const Window wmOwn = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&wmOwn), 1);
    auto cleanup = qScopeGuard([&] {
        XDeleteProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False));
        XDestroyWindow(d, wmOwn);
        XSync(d, False);
    });
    struct Case {
        const char* name;
        Window focus;
        bool takesText;
    };
    const Case cases[] = {
        {"no window", None, false},
        {"the root window", root, false},
        {"the window manager's own window", wmOwn, false},
        {"a desktop window", standIn("_NET_WM_WINDOW_TYPE_DESKTOP"), false},
        {"a dock", standIn("_NET_WM_WINDOW_TYPE_DOCK"), false},
        {"an ordinary window", standIn(nullptr), true},
    };
    for (const auto& c : cases) {
        XSetInputFocus(d, c.focus, RevertToNone, CurrentTime);
        XSync(d, False);
        EXPECT_EQ(workspace.focusTakesText(), c.takesText) << c.name;
    }
    window.activateWindow();
    focus(field);
}

TEST_F(KeysE2E, FrontmostApplicationIsTheFocusedWindowsOwner) {
    const auto front = platform::Workspace::shared().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, getpid());
    ASSERT_TRUE(front->bundleIdentifier);
    EXPECT_FALSE(front->bundleIdentifier->isEmpty());
    EXPECT_EQ(platform::Workspace::shared().activeScreen(), QGuiApplication::primaryScreen());
}

TEST_F(KeysE2E, GlobalChordFiresAndARefusedOneIsReported) {
    auto grabber = platform::GlobalKeyGrabber::createX11();
    ASSERT_TRUE(grabber);
    std::vector<GlobalShortcut> fired;
    GlobalHotKeys hotKeys(*grabber, prefs, [&](GlobalShortcut s) { fired.push_back(s); });
    hotKeys.start();
    EXPECT_TRUE(hotKeys.isAvailable(GlobalShortcut::capture));
    settle();
    keyboard.down(kAltL);
    keyboard.down(kSuperL);
    keyboard.tap(kKeyC);
    keyboard.up(kSuperL);
    keyboard.up(kAltL);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired, std::vector<GlobalShortcut>{GlobalShortcut::capture});

    // Only the exact modifiers grabbed count: Option-C alone fires nothing.
    keyboard.down(kAltL);
    keyboard.tap(kKeyC);
    keyboard.up(kAltL);
    settle(300ms);
    EXPECT_EQ(fired.size(), 1u);

    // Another client holds Control-Shift-K first; ours is refused, logged and shown unavailable.
    XGrabKey(keyboard.display(), 45, ControlMask | ShiftMask, DefaultRootWindow(keyboard.display()), False,
             GrabModeAsync, GrabModeAsync);
    XSync(keyboard.display(), False);
    static QStringList warnings;
    warnings.clear();
    auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtWarningMsg) warnings << msg;
    });
    prefs.setValue(QStringLiteral("search_notes_chord"), QStringLiteral("40,4608,⌃⇧K"));
    hotKeys.registerChords();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(hotKeys.isAvailable(GlobalShortcut::searchNotes));
    EXPECT_TRUE(hotKeys.isAvailable(GlobalShortcut::capture));
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.last().contains(QStringLiteral("taken by another application")));

    // Once the other client lets go, the next registration pass takes it.
    XUngrabKey(keyboard.display(), 45, ControlMask | ShiftMask, DefaultRootWindow(keyboard.display()));
    XSync(keyboard.display(), False);
    hotKeys.registerChords();
    EXPECT_TRUE(hotKeys.isAvailable(GlobalShortcut::searchNotes));
}

// A press that reaches this process during another grab's round trip is read into Xlib's queue, where
// the socket notifier never sees it; it must still fire without waiting for some later X event.
TEST_F(KeysE2E, AChordReadDuringAnotherGrabStillFires) {
    auto grabber = platform::GlobalKeyGrabber::createX11();
    ASSERT_TRUE(grabber);
    std::vector<int> fired;
    QObject::connect(grabber.get(), &platform::GlobalKeyGrabber::pressed, [&](int id) { fired.push_back(id); });
    const auto chord = platform::ChordModifiers::option | platform::ChordModifiers::command;
    const auto keyC = platform::internalKeyCodeForX11(kKeyC), keyQ = platform::internalKeyCodeForX11(kKeyQ);
    ASSERT_TRUE(keyC && keyQ);
    ASSERT_EQ(grabber->grab(1, *keyC, chord), platform::GlobalKeyGrabber::Result::grabbed);
    // Without key repeat no later event comes along to wake the socket for a stuck press. Put back as it
    // was: the display starts without it.
    XKeyboardState keyboardState{};
    XGetKeyboardControl(keyboard.display(), &keyboardState);
    XAutoRepeatOff(keyboard.display());
    const auto repeatBack = qScopeGuard([&] {
        if (keyboardState.global_auto_repeat == AutoRepeatModeOn) XAutoRepeatOn(keyboard.display());
        XSync(keyboard.display(), False);
    });
    settle();

    // Each step of the keyboard waits for the server, so the press is on its way before the next grab.
    keyboard.down(kAltL);
    keyboard.down(kSuperL);
    keyboard.down(kKeyC);
    ASSERT_EQ(grabber->grab(2, *keyQ, chord), platform::GlobalKeyGrabber::Result::grabbed);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !fired.empty(); }, 2s));
    EXPECT_EQ(fired, std::vector<int>{1});

    keyboard.up(kKeyC);
    keyboard.up(kSuperL);
    keyboard.up(kAltL);
    // Dropping a grab makes a round trip as well.
    keyboard.down(kAltL);
    keyboard.down(kSuperL);
    keyboard.down(kKeyC);
    grabber->ungrab(2);
    EXPECT_TRUE(testsupport::spinUntil([&] { return fired.size() == 2; }, 2s));
    keyboard.up(kKeyC);
    keyboard.up(kSuperL);
    keyboard.up(kAltL);
}

}  // namespace
