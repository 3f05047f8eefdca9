#include "Corvella/intents/IntentCommandLine.h"
#include "Corvella/intents/IntentErrors.h"
#include "Corvella/notes/RecordCoders.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvella;

TEST(IntentCommandLine, ReadsEachActionAndRefusesLinesThatWouldDoSomethingElse) {
    const QUuid id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    struct Case {
        QStringList arguments;
        std::optional<AppIntent> intent;
        const char* error;  // a piece of the refusal; empty when the line is taken
        QStringList rest;
    };
    const Case cases[] = {
        {{}, std::nullopt, "", {}},
        {{"--autostart", "talk.wav"}, std::nullopt, "", {"--autostart", "talk.wav"}},
        {{"--start-dictation"}, StartDictationIntent{}, "", {}},
        {{"--autostart", "--start-recording"}, StartRecordingIntent{}, "", {"--autostart"}},
        {{"--open-note", "6f9619ff-8b86-d011-b42d-00c04fc964ff"}, OpenNoteIntent{id}, "", {}},
        {{"--capture-note", "Buy milk"}, CaptureNoteIntent{"Buy milk", std::nullopt}, "", {}},
        {{"--title=Shop", "--capture-note=a=b"}, CaptureNoteIntent{"a=b", "Shop"}, "", {}},
        // A value is taken as given, even one that looks like an option.
        {{"--capture-note", "-5 degrees", "--title", ""}, CaptureNoteIntent{"-5 degrees", ""}, "", {}},
        {{"--add-task", "Call Ana"}, AddTaskIntent{"Call Ana", TaskBucket::next}, "", {}},
        {{"--bucket", "Waiting", "--add-task", "Call Ana"}, AddTaskIntent{"Call Ana", TaskBucket::waiting}, "", {}},
        {{"--search-notes", ""}, SearchNotesIntent{""}, "", {}},
        {{"--capture-note"}, std::nullopt, "option '--capture-note' needs a value", {}},
        {{"--start-dictation=now"}, std::nullopt, "takes no value", {}},
        {{"--start-dictation", "--start-recording"}, std::nullopt, "two actions", {}},
        {{"--title", "Shop"}, std::nullopt, "'--title' goes with '--capture-note'", {}},
        {{"--add-task", "x", "--title", "y"}, std::nullopt, "'--title' goes with", {}},
        {{"--search-notes", "x", "--bucket", "later"}, std::nullopt, "'--bucket' goes with '--add-task'", {}},
        {{"--add-task", "x", "--bucket", "someday"}, std::nullopt, "unknown bucket 'someday'", {}},
        {{"--open-note", "../etc"}, std::nullopt, "not a note identifier", {}},
        {{"--capture-note", "buy", "milk"}, std::nullopt, "unexpected argument 'milk'", {}},
    };
    for (const Case& c : cases) {
        const IntentCommand command = IntentCommandLine::parse(c.arguments);
        const std::string line = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(command.intent, c.intent) << line;
        // Written back as options, an action reads as itself.
        if (command.intent)
            EXPECT_EQ(IntentCommandLine::parse(IntentCommandLine::arguments(*command.intent)).intent, command.intent)
                << line << " written as " << IntentCommandLine::arguments(*command.intent).join(u' ').toStdString();
        if (*c.error) {
            EXPECT_TRUE(command.error.contains(QString::fromUtf8(c.error)))
                << line << ": " << command.error.toStdString();
        } else {
            EXPECT_EQ(command.error, QString()) << line;
            EXPECT_EQ(command.rest, c.rest) << line;
        }
    }
}

// A request is the same as another when what decides its action is: the action and each of its values,
// however the line was written.
TEST(IntentCommandLine, RequestKeysMatchOnlyWhatDecidesTheAction) {
    const auto key = [](const QStringList& line) {
        const IntentCommand command = IntentCommandLine::parse(line);
        EXPECT_TRUE(command.intent) << line.join(u' ').toStdString();
        return command.intent ? IntentCommandLine::requestKey(*command.intent) : QByteArray();
    };
    struct Case {
        const char* what;
        QStringList first;
        QStringList second;
        bool same;
    };
    const Case cases[] = {
        {"the same line", {"--capture-note", "Buy milk"}, {"--capture-note", "Buy milk"}, true},
        {"the options in another order and form",
         {"--capture-note", "Buy milk", "--title", "Shop"},
         {"--title=Shop", "--capture-note=Buy milk", "--request-id", "x"},
         true},
        {"the bucket as given and as meant", {"--add-task", "Call"}, {"--add-task", "Call", "--bucket", "NEXT"}, true},
        {"another text", {"--capture-note", "Buy milk"}, {"--capture-note", "Buy milk!"}, false},
        {"another title",
         {"--capture-note", "Buy milk", "--title", "a"},
         {"--capture-note", "Buy milk", "--title", "b"},
         false},
        {"another action with the same text", {"--capture-note", "Call"}, {"--add-task", "Call"}, false},
        {"another bucket", {"--add-task", "Call"}, {"--add-task", "Call", "--bucket", "later"}, false},
        {"a title moved into the text", {"--capture-note", "x", "--title", "y"}, {"--capture-note", "x--titley"}, false},
    };
    for (const Case& c : cases) {
        const QByteArray first = key(c.first);
        const QByteArray second = key(c.second);
        EXPECT_EQ(first == second, c.same) << c.what;
        EXPECT_EQ(first.size(), 32) << c.what;
    }
}

TEST(IntentAnswer, CrossesToTheAskingLaunchIntactAndPrintsOneNoteALine) {
    const NoteEntity found{QUuid::createUuid(), QStringLiteral("Two\nlines"),
                           QDateTime(QDate(2026, 5, 4), QTime(12, 5), Qt::UTC)};
    const IntentAnswer searched = IntentAnswer::of(IntentResult{QStringLiteral("Found Two."), std::nullopt, {found}});
    const IntentAnswer kept =
        IntentAnswer::of(IntentResult{QStringLiteral("Kept it in your notes."), QStringLiteral("Milk"), {}});
    const IntentAnswer refused = IntentAnswer::of(CaptureIntentError());
    for (const IntentAnswer& answer : {searched, kept, refused}) {
        const QByteArray line = answer.encode();
        EXPECT_EQ(line.count('\n'), 1);
        EXPECT_EQ(IntentAnswer::decode(line), answer);
    }
    EXPECT_EQ(refused.errorName, QStringLiteral("com.corvella.app.Error.NothingToKeep"));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_EQ(refused.printed(), QStringLiteral("There was nothing to write down.\n"));
    EXPECT_EQ(kept.printed(), QStringLiteral("Kept it in your notes.\n"));
    const QStringList lines = searched.printed().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Found Two."));
    EXPECT_TRUE(lines[1].startsWith(RecordCoders::encodeUuid(found.id) + u'\t'));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\tTwo lines")));

    for (const QByteArray& junk : {QByteArray("ok"), QByteArray("[]"), QByteArray("{\"notes\":[]}")})
        EXPECT_FALSE(IntentAnswer::decode(junk)) << junk.constData();
}

// Titles reach the terminal from other devices and outside callers: what a terminal would take as a command
// (clearing the screen, setting its title, writing the clipboard, ringing) is printed as text.
TEST(IntentAnswer, PrintsControlCharactersAsTextNeverToTheTerminal) {
    const QString hostile = QStringLiteral("\x1b[2J\x1b]0;owned\x07\x1b]52;c;ZXZpbA==\x07\u009b31m\x7f end");
    const NoteEntity found{QUuid::createUuid(), hostile, QDateTime(QDate(2026, 5, 4), QTime(12, 5), Qt::UTC)};
    const IntentAnswer searched =
        IntentAnswer::of(IntentResult{QStringLiteral("Found %1.").arg(hostile), std::nullopt, {found}});
    IntentAnswer refused;
    refused.errorName = QStringLiteral("com.corvella.app.Error.NoSuchNote");
    refused.errorMessage = hostile;
    const QString escaped = QStringLiteral("\\x1b[2J\\x1b]0;owned\\x07\\x1b]52;c;ZXZpbA==\\x07\\u009b31m\\x7f end");
    for (const IntentAnswer& answer : {searched, refused}) {
        const QString printed = answer.printed();
        EXPECT_FALSE(std::ranges::any_of(printed, [](QChar c) {
            return (c.unicode() < 0x20 && c != u'\n' && c != u'\t') || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
        })) << printed.toStdString();
        EXPECT_TRUE(printed.contains(escaped)) << printed.toStdString();
    }
    EXPECT_EQ(searched.printed().count(u'\n'), 2);
}
