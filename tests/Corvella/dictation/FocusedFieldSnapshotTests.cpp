#include "Corvella/dictation/FocusedFieldSnapshot.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/AccessibleElement.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace Qt::StringLiterals;
using platform::TextRange;

namespace {

struct SnapshotFixture : ::testing::Test {
    platform::FakeAccessibility trust;
    platform::FakeAccessibilityClient client;
    std::shared_ptr<platform::FakeAccessibleElement> field = std::make_shared<platform::FakeAccessibleElement>();

    void SetUp() override {
        platform::Accessibility::setSharedForTesting(&trust);
        platform::AccessibilityClient::setSharedForTesting(&client);
        client.focused = field;
        field->pid = 321;
        field->text = u"hello world"_s;
        field->selection = TextRange{5, 0};
    }
    void TearDown() override {
        platform::Accessibility::setSharedForTesting(nullptr);
        platform::AccessibilityClient::setSharedForTesting(nullptr);
    }
};

TEST_F(SnapshotFixture, ReadGivesOwnerAndTextOrNothing) {
    EXPECT_EQ(FocusedFieldSnapshot::read(), (FocusedFieldSnapshot{321, u"hello world"_s}));
    EXPECT_EQ(client.lastTimeout, std::chrono::milliseconds(500));

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case refused[] = {
        {"untrusted", [&] { trust.trusted = false; }},
        {"no focused element", [&] { client.focused.reset(); }},
        {"password field", [&] { field->password = true; }},
        {"no value", [&] { field->text.reset(); }},
        {"empty", [&] { field->text = QString(); }},
        {"placeholder only", [&] { field->placeholderText = field->text; }},
        {"no owner", [&] { field->pid.reset(); }},
        {"over 20,000 characters", [&] { field->text = QString(20'001, u'a'); }},
    };
    for (const auto& c : refused) {
        SetUp();
        trust.trusted = true;
        field->password = false;
        field->placeholderText.reset();
        c.change();
        EXPECT_EQ(FocusedFieldSnapshot::read(), std::nullopt) << c.name;
    }

    SetUp();
    field->password.reset();  // an unreadable role does not stop the read
    field->text = QString(20'000, u'a');
    EXPECT_TRUE(FocusedFieldSnapshot::read().has_value());
    // 20,001 units but 20,000 characters: an accented letter is one character
    field->text = QString(19'999, u'a') + u"e\u0301"_s;
    EXPECT_TRUE(FocusedFieldSnapshot::read().has_value());
}

TEST_F(SnapshotFixture, TextBeforeCaretTakesAtMostSixtyFourUnits) {
    QString longText;
    for (int k = 0; k < 200; ++k) longText += QChar(u'a' + k % 26);
    struct Case {
        const char* name;
        QString value;
        TextRange range;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"mid text", u"hello world"_s, {5, 0}, u"hello"_s},
        {"at the start", u"hello"_s, {0, 0}, QString()},
        {"past the end", u"hello"_s, {10, 0}, std::nullopt},
        {"selection start", u"hello world"_s, {6, 5}, u"hello "_s},
        {"long", longText, {100, 0}, longText.mid(36, 64)},
        {"a cut surrogate pair",
         u"x"_s + QString(63, u'b') + u"\U0001F600z"_s,
         {66, 0},
         QString(62, u'b') + u"\U0001F600"_s},
        {"half a pair at the cut", u"\U0001F600"_s + QString(63, u'b'), {65, 0}, u"\uFFFD"_s + QString(63, u'b')},
    };
    for (const auto& c : cases) {
        field->text = c.value;
        field->selection = c.range;
        const auto around = FocusedFieldSnapshot::textAroundCaret();
        EXPECT_EQ(around ? std::optional(around->before) : std::nullopt, c.expected) << c.name;
    }
    EXPECT_EQ(client.lastTimeout, std::chrono::milliseconds(100));
    field->password = true;
    EXPECT_EQ(FocusedFieldSnapshot::textAroundCaret(), std::nullopt);
}

TEST_F(SnapshotFixture, TextAroundCaretReadsWhatFollowsTheCaretOrTheSelection) {
    struct Case {
        const char* name;
        TextRange range;
        std::optional<tessaline::CaretText> expected;
    };
    const Case cases[] = {
        {"mid text", {5, 0}, tessaline::CaretText{u"hello"_s, u" world"_s}},
        {"a selection is replaced", {6, 3}, tessaline::CaretText{u"hello "_s, u"ld"_s}},
        {"at the end", {11, 0}, tessaline::CaretText{u"hello world"_s, QString()}},
        {"past the end", {12, 0}, std::nullopt},
    };
    field->text = u"hello world"_s;
    for (const auto& c : cases) {
        field->selection = c.range;
        EXPECT_EQ(FocusedFieldSnapshot::textAroundCaret(), c.expected) << c.name;
    }
    field->text = u"a"_s + QString(70, u'b');
    field->selection = TextRange{1, 0};
    EXPECT_EQ(FocusedFieldSnapshot::textAroundCaret()->after, QString(64, u'b'));
    field->password = true;
    EXPECT_EQ(FocusedFieldSnapshot::textAroundCaret(), std::nullopt);
}

TEST_F(SnapshotFixture, CaretBoundsFallBackToAShortFieldFrame) {
    field->password = true;  // the caret is read even in a password field
    field->elementFrame = QRect(100, 100, 300, 30);
    field->rangeBounds = QRect(150, 105, 2, 20);
    EXPECT_EQ(FocusedFieldSnapshot::caretBounds(), QRect(150, 105, 2, 20));
    field->rangeBounds = QRect(98, 98, 2, 20);  // inside the frame grown by 2
    EXPECT_EQ(FocusedFieldSnapshot::caretBounds(), QRect(98, 98, 2, 20));
    field->rangeBounds = QRect(600, 600, 2, 20);  // outside: the field's frame
    EXPECT_EQ(FocusedFieldSnapshot::caretBounds(), QRect(100, 100, 300, 30));
    field->elementFrame = QRect(100, 100, 300, 121);
    EXPECT_EQ(FocusedFieldSnapshot::caretBounds(), std::nullopt);
    field->elementFrame.reset();
    EXPECT_EQ(FocusedFieldSnapshot::caretBounds(), QRect(600, 600, 2, 20));  // no frame: any height above 0
    field->rangeBounds = QRect(600, 600, 2, 0);
    EXPECT_EQ(FocusedFieldSnapshot::caretBounds(), std::nullopt);
}

}  // namespace
