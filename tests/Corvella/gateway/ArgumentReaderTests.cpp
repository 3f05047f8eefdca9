#include "JSONPrinting.h"
#include "Corvella/gateway/RelayIdentifier.h"
#include "Corvella/gateway/RemoteOperations.h"

#include <gtest/gtest.h>

using corvella::gateway::JSONValue;
using corvella::gateway::LibraryError;
using corvella::gateway::RemoteOperations;
using corvella::gateway::RemoteOperationsFailure;

namespace {

JSONValue argumentsWith(const char* key, JSONValue value) {
    return JSONValue::object({{key, std::move(value)}});
}

TEST(ArgumentReaderTest, IntegerReadsLenientlyAndFailsOnWhatItCannotRead) {
    const std::pair<JSONValue, qint64> readable[] = {
        {" 25 ", 25},
        {"\t+7", 7},
        {"-12", -12},
        {2.9, 2},
        {-2.9, -2},
        {true, 1},
        {false, 0},
        {42, 42},
        {QString::fromUtf8("\xe2\x80\x83"
                           "9\xc2\xa0"),
         9},  // an em space and a no-break space
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
    };
    for (const auto& [value, expected] : readable)
        EXPECT_EQ(RemoteOperations::integer("limit", 50, argumentsWith("limit", value)), expected)
            << value.compact().toStdString();

    const JSONValue unreadable[] = {"abc",
                                    "",
                                    "-",
                                    "+",
                                    "1 2",
                                    "0x10",
                                    "\n5",
                                    "9223372036854775808",
                                    nullptr,
                                    JSONValue::array({1}),
                                    JSONValue(JSONValue::Object{}),
                                    1e300,
                                    std::numeric_limits<double>::infinity()};
    for (const auto& value : unreadable)
        EXPECT_THROW(RemoteOperations::integer("limit", 50, argumentsWith("limit", value)), RemoteOperationsFailure)
            << value.compact().toStdString();

    EXPECT_EQ(RemoteOperations::integer("limit", 100, JSONValue(JSONValue::Object{})), 100);
}

TEST(ArgumentReaderTest, TextAndFlagConversions) {
    struct Case {
        JSONValue sent;
        std::optional<QString> text;  // none: absent
        bool textFails;
    };
    const Case cases[] = {
        {true, QStringLiteral("True"), false},
        {false, QStringLiteral("False"), false},
        {3, QStringLiteral("3"), false},
        {-4, QStringLiteral("-4"), false},
        {2.5, QStringLiteral("2.5"), false},
        {2.0, QStringLiteral("2.0"), false},
        {"x", QStringLiteral("x"), false},
        {nullptr, std::nullopt, false},
        {JSONValue::array({}), std::nullopt, true},
    };
    for (const auto& c : cases) {
        const auto args = argumentsWith("title", c.sent);
        if (c.textFails) {
            EXPECT_THROW(RemoteOperations::optionalString("title", args), RemoteOperationsFailure);
        } else {
            EXPECT_EQ(RemoteOperations::optionalString("title", args), c.text) << c.sent.compact().toStdString();
        }
    }
    EXPECT_EQ(RemoteOperations::optionalBool("starred", argumentsWith("starred", true)), true);
    EXPECT_EQ(RemoteOperations::optionalBool("starred", argumentsWith("starred", nullptr)), std::nullopt);
    EXPECT_THROW(RemoteOperations::optionalBool("starred", argumentsWith("starred", "true")), RemoteOperationsFailure);
    EXPECT_THROW(RemoteOperations::optionalBool("starred", argumentsWith("starred", 1)), RemoteOperationsFailure);
}

TEST(ArgumentReaderTest, RequiredTextNamesTheMissingKey) {
    for (const auto& missing : {JSONValue(""), JSONValue()}) {
        try {
            RemoteOperations::requiredString("note_id", argumentsWith("note_id", missing));
            ADD_FAILURE() << "accepted";
        } catch (const LibraryError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("note_id is required."));
        }
    }
    EXPECT_EQ(RemoteOperations::requiredString("note_id", argumentsWith("note_id", " ")), QStringLiteral(" "));
    // A wrong type is a conversion failure, not a missing argument.
    EXPECT_THROW(RemoteOperations::requiredString("note_id", argumentsWith("note_id", JSONValue::array({}))),
                 RemoteOperationsFailure);
}

TEST(ArgumentReaderTest, ChangeSetsKeepOnlyListedMembersAndClearingNulls) {
    const auto args = JSONValue::object({{"note_id", "x"},
                                         {"title", nullptr},
                                         {"space_id", nullptr},
                                         {"later_until", nullptr},
                                         {"body", "b"},
                                         {"x", 1}});
    const auto changed = RemoteOperations::changes(args, {"title", "space_id", "later_until", "body"});
    EXPECT_EQ(JSONValue(changed), JSONValue::object({{"space_id", nullptr}, {"later_until", nullptr}, {"body", "b"}}));

    const auto fields = RemoteOperations::textFieldChanges(
        JSONValue::object({{"title", nullptr}, {"waiting_on", "Ann"}, {"bucket", "later"}}),
        {{"bucket", "bucket"}, {"title", "title"}, {"waiting_on", "waitingOn"}});
    EXPECT_EQ(fields, (std::map<QString, QString>{{"bucket", "later"}, {"waitingOn", "Ann"}}));
    EXPECT_THROW(
        RemoteOperations::textFieldChanges(JSONValue::object({{"title", JSONValue::array({})}}), {{"title", "title"}}),
        RemoteOperationsFailure);
}

TEST(RelayIdentifierTest, OnlyPlainTokensAreTakenAndEachIsOneSegment) {
    for (const char* ok : {"gw_1", "A-b.c~d", "0123456789abcdef"})
        EXPECT_TRUE(corvella::gateway::isPlainRelayToken(ok)) << ok;
    for (const char* bad : {"", "a/b", "..", ".", "a?b", "a b", "a%2Fb", "a#", "\xc3\xa9"})
        EXPECT_FALSE(corvella::gateway::isPlainRelayToken(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(corvella::gateway::relayPathSegment("a/b?c"), QByteArray("a%2Fb%3Fc"));
}

}  // namespace
