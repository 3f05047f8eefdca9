#include "../../TessalineDictation/Insertion/InsertionFixture.h"
#include "Corvella/dictation/TextDelivery.h"
#include "TessalineUtils/Preferences.h"

using namespace corvella;
using namespace std::chrono_literals;
using Outcome = TextDelivery::Outcome;
using Reason = TextDelivery::Reason;

namespace {

struct DeliveryCase {
    const char* mode;  // stored "voice_output_mode", or null
    bool secure;
    bool trusted;
    bool keysWork;
    bool clipboardWorks;
    Outcome expected;
    const char* clipboardAfter;
};

struct TextDeliveryTest : InsertionFixture {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.conf")};
};

TEST_F(TextDeliveryTest, OutcomeSaysWhatReallyHappened) {
    const std::vector<DeliveryCase> cases{
        {nullptr, false, true, true, true, Outcome::inserted(), "earlier"},
        // A password field: never an ordinary clipboard entry, whatever the setting.
        {"copyToClipboard", true, false, true, true, Outcome::copied(Reason::secureInput), "hello"},
        {"inputDirectly", true, false, true, true, Outcome::copied(Reason::secureInput), "hello"},
        {"inputAndCopy", false, false, true, true, Outcome::copied(Reason::noAccessibility), "hello"},
        {"nonsense", false, true, true, true, Outcome::inserted(), "earlier"},
        {"inputDirectly", false, true, false, true, Outcome::copied(Reason::insertionFailed), "hello"},
        // The clipboard refusing the text too (its display gone): nothing says it is there.
        {"inputDirectly", false, true, false, false, Outcome::undelivered(Reason::insertionFailed), ""},
        {"inputAndCopy", false, false, true, false, Outcome::undelivered(Reason::noAccessibility), ""},
        {"copyToClipboard", false, true, true, false, Outcome::undelivered(Reason::insertionFailed), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "(absent)");
        if (c.mode)
            prefs.setValue(QStringLiteral("voice_output_mode"), QString::fromLatin1(c.mode));
        else
            prefs.remove(QStringLiteral("voice_output_mode"));
        prefs.setValue(QStringLiteral("voice_restore_clipboard"), true);
        accessibility.secureInput = c.secure;
        accessibility.trusted = c.trusted;
        keys.available = c.keysWork;
        setEarlierClipboard(QStringLiteral("earlier"));
        pasteboard.failingWrites = c.clipboardWorks ? 0 : 100;
        EXPECT_EQ(run(TextDelivery::deliver(QStringLiteral("hello"), prefs, platform)), c.expected);
        EXPECT_EQ(pasteboard.string(), QString::fromLatin1(c.clipboardAfter));
    }
}

TEST_F(TextDeliveryTest, BlankTextInsertsNothingAndSaysSo) {
    setEarlierClipboard(QStringLiteral("earlier"));
    EXPECT_EQ(run(TextDelivery::deliver(QStringLiteral("  \n"), prefs, platform)), Outcome::nothing());
    prefs.setValue(QStringLiteral("voice_output_mode"), QStringLiteral("copyToClipboard"));
    EXPECT_EQ(run(TextDelivery::deliver(QStringLiteral(" "), prefs, platform)), Outcome::nothing());
    EXPECT_EQ(pasteboard.string(), QStringLiteral("earlier"));
    EXPECT_TRUE(keys.typed.isEmpty());
}

TEST_F(TextDeliveryTest, APasswordIsTypedAndKeptOffTheClipboardWhateverTheOutputSetting) {
    accessibility.secureInput = true;
    for (const char* mode : {"inputDirectly", "inputAndCopy", "copyToClipboard"}) {
        SCOPED_TRACE(mode);
        prefs.setValue(QStringLiteral("voice_output_mode"), QString::fromLatin1(mode));
        prefs.setValue(QStringLiteral("voice_restore_clipboard"), true);
        keys.typed.clear();
        setEarlierClipboard(QStringLiteral("earlier"));
        const int writesBefore = pasteboard.writes;
        EXPECT_EQ(run(TextDelivery::deliver(QStringLiteral("s3cret"), prefs, platform)), Outcome::typedSecret());
        EXPECT_EQ(keys.typed, QStringList{QStringLiteral("s3cret")});
        EXPECT_EQ(pasteboard.string(), QStringLiteral("earlier"));
        EXPECT_EQ(pasteboard.writes, writesBefore);
    }
}

TEST_F(TextDeliveryTest, APasswordThatCannotBeTypedIsCopiedConcealedAndTheEarlierClipboardComesBack) {
    struct Case {
        const char* name;
        bool keysWork;
        std::optional<QString> front;
        bool ownerHangs;
        const char* clipboardAfter;  // once the concealed entry's time is up
    };
    const Case cases[] = {
        {"the keys fail", false, std::nullopt, false, "earlier"},
        {"an app that mistranslates typing", true, QStringLiteral("org.remmina.Remmina"), false, "earlier"},
        // The earlier clipboard could not be read: the secret is cleared all the same.
        {"the earlier owner hangs", false, std::nullopt, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility.secureInput = true;
        keys.available = c.keysWork;
        keys.typed.clear();
        workspace.front = c.front ? std::optional(platform::RunningApplication{7, QStringLiteral("Remote"), c.front})
                                  : std::nullopt;
        setEarlierClipboard(QStringLiteral("earlier"));
        pasteboard.ownerHangs = c.ownerHangs;
        EXPECT_EQ(run(TextDelivery::deliver(QStringLiteral("s3cret"), prefs, platform)),
                  Outcome::copied(Reason::secureInput));
        ASSERT_EQ(pasteboard.content.size(), 1u);
        EXPECT_EQ(pasteboard.string(), QStringLiteral("s3cret"));
        EXPECT_TRUE(pasteboard.content[0].hasType(platform::PasteboardTypes::concealed));
        EXPECT_TRUE(keys.typed.isEmpty());
        advance(31s);
        EXPECT_EQ(pasteboard.string(), QString::fromLatin1(c.clipboardAfter));
        pasteboard.ownerHangs = false;
    }
}

TEST_F(TextDeliveryTest, WithNoWindowToTakeTheTypingTheWordsAreCopiedAndSaidSo) {
    workspace.textFocus = false;
    setEarlierClipboard(QStringLiteral("earlier"));
    for (const char* mode : {"inputDirectly", "inputAndCopy"}) {
        SCOPED_TRACE(mode);
        prefs.setValue(QStringLiteral("voice_output_mode"), QString::fromLatin1(mode));
        prefs.setValue(QStringLiteral("voice_restore_clipboard"), true);
        EXPECT_EQ(run(TextDelivery::deliver(QStringLiteral("hello"), prefs, platform)),
                  Outcome::copied(Reason::noFocusedWindow));
        EXPECT_TRUE(keys.typed.isEmpty());
        EXPECT_TRUE(keys.pastes.isEmpty());
        advance(2s);  // past any restore: the words stay for the user to paste
        EXPECT_EQ(pasteboard.string(), QStringLiteral("hello"));
    }
    pasteboard.failingWrites = 100;
    EXPECT_EQ(run(TextDelivery::deliver(QStringLiteral("hello"), prefs, platform)),
              Outcome::undelivered(Reason::noFocusedWindow));
}

TEST_F(TextDeliveryTest, AnEarlierClipboardWhoseOwnerHangsIsLeftAndTheWordsStillGo) {
    prefs.setValue(QStringLiteral("voice_output_mode"), QStringLiteral("inputAndCopy"));
    prefs.setValue(QStringLiteral("voice_restore_clipboard"), true);
    setEarlierClipboard(QStringLiteral("earlier"));
    pasteboard.ownerHangs = true;
    EXPECT_EQ(run(TextDelivery::deliver(QStringLiteral("spoken"), prefs, platform)), Outcome::inserted());
    EXPECT_EQ(keys.typed, QStringList{QStringLiteral("spoken")});
    advance(1500ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("spoken"));
}

TEST_F(TextDeliveryTest, InputAndCopyWithRestoreBringsTheEarlierContentBack) {
    prefs.setValue(QStringLiteral("voice_output_mode"), QStringLiteral("inputAndCopy"));
    prefs.setValue(QStringLiteral("voice_restore_clipboard"), true);
    setEarlierClipboard(QStringLiteral("earlier"));
    EXPECT_EQ(run(TextDelivery::deliver(QStringLiteral("spoken"), prefs, platform)), Outcome::inserted());
    EXPECT_EQ(pasteboard.string(), QStringLiteral("spoken"));
    advance(1500ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("earlier"));
}

}  // namespace
