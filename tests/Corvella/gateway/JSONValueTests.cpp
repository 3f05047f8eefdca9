#include "JSONPrinting.h"
#include "Corvella/gateway/JSONValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using corvella::gateway::JSONError;
using corvella::gateway::JSONValue;

namespace {

TEST(JSONValueTest, ParsingKeepsBooleansIntegersAndDoublesApart) {
    struct Case {
        const char* text;
        JSONValue::Kind kind;
    };
    const Case cases[] = {
        {"true", JSONValue::Kind::Bool},
        {"0", JSONValue::Kind::Int},
        {"-7", JSONValue::Kind::Int},
        {"2.5", JSONValue::Kind::Double},
        {"1.0", JSONValue::Kind::Double},
        {"1e3", JSONValue::Kind::Double},
        {"\"x\"", JSONValue::Kind::String},
        {"null", JSONValue::Kind::Null},
        {"[]", JSONValue::Kind::Array},
        {"{}", JSONValue::Kind::Object},
        {"99999999999999999999", JSONValue::Kind::Double},
    };
    for (const auto& c : cases) EXPECT_EQ(JSONValue::parse(c.text).kind(), c.kind) << c.text;

    const auto mixed = JSONValue::parse(R"([1, "a", null, {"k": false}])");
    EXPECT_EQ(mixed, JSONValue::array({1, "a", nullptr, JSONValue::object({{"k", false}})}));
}

TEST(JSONValueTest, EqualityComparesWithinACaseOnly) {
    EXPECT_NE(JSONValue(true), JSONValue(1));
    EXPECT_NE(JSONValue(1), JSONValue(1.0));
    EXPECT_NE(JSONValue(0), JSONValue(false));
    EXPECT_NE(JSONValue(), JSONValue(""));
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    EXPECT_NE(JSONValue(std::nan("")), JSONValue(std::nan("")));
    EXPECT_EQ(JSONValue::object({{"a", 1}, {"b", 2}}), JSONValue::object({{"b", 2}, {"a", 1}}));
    EXPECT_NE(JSONValue::array({1, 2}), JSONValue::array({2, 1}));
    // Canonically equivalent texts: precomposed e-acute against e + combining acute.
    EXPECT_EQ(JSONValue(QString::fromUtf8("caf\xc3\xa9")), JSONValue(QString::fromUtf8("cafe\xcc\x81")));
    // A repeated key in a literal keeps the last value.
    EXPECT_EQ(JSONValue::object({{"k", 1}, {"k", 2}}), JSONValue::object({{"k", 2}}));
}

TEST(JSONValueTest, LookupTellsAbsentFromNull) {
    const auto o = JSONValue::parse(R"({"k": null})");
    ASSERT_NE(o.find("k"), nullptr);
    EXPECT_TRUE(o.find("k")->isNull());
    EXPECT_EQ(JSONValue::parse("{}").find("k"), nullptr);
    for (const auto& notObject : {JSONValue::array({1}), JSONValue("k"), JSONValue()})
        EXPECT_EQ(notObject.find("k"), nullptr);
}

TEST(JSONValueTest, Truthiness) {
    const std::pair<JSONValue, bool> cases[] = {
        {JSONValue(""), false},        {JSONValue("0"), true},        {JSONValue("false"), true},
        {JSONValue(0), false},         {JSONValue(-0.0), false},      {JSONValue(std::nan("")), true},
        {JSONValue::array({}), false}, {JSONValue::array({0}), true}, {JSONValue(JSONValue::Object{}), false},
        {JSONValue(), false},          {JSONValue(false), false},     {JSONValue(3), true},
    };
    for (const auto& [value, truthy] : cases) EXPECT_EQ(value.isTruthy(), truthy) << value.compact().toStdString();
}

TEST(JSONValueTest, WritingIsSortedUnescapedAndRoundTrips) {
    const auto v = JSONValue::object(
        {{"b", "a/b"}, {"a", JSONValue::array({true, 3, 1.5, nullptr, 2.0})}, {"c", "line\n\"q\"\x01"}});
    EXPECT_EQ(v.compact(), QByteArray(R"({"a":[true,3,1.5,null,2.0],"b":"a/b","c":"line\n\"q\"\u0001"})"));
    EXPECT_EQ(JSONValue::parse(v.compact()), v);
    EXPECT_EQ(JSONValue::parse(v.pretty()), v);
    EXPECT_THROW(JSONValue(std::numeric_limits<double>::infinity()).compact(), JSONError);
    EXPECT_EQ(JSONValue::parse(R"("\u00e9\ud83d\ude00")"), JSONValue(QString::fromUtf8("\xc3\xa9\xf0\x9f\x98\x80")));
}

TEST(JSONValueTest, HostileDocumentsAreRefusedBeforeTheyAreBuilt) {
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    JSONValue::Limits limits{.maxBytes = 1 << 20, .maxDepth = 512};
    EXPECT_NO_THROW(JSONValue::parse(nested(512), limits));
    EXPECT_THROW(JSONValue::parse(nested(513), limits), JSONError);
    // Far deeper than any stack would survive if the depth were not checked first.
    EXPECT_THROW(JSONValue::parse(nested(200000), {.maxBytes = 1 << 20, .maxDepth = 512}), JSONError);

    const QByteArray exactly = '"' + QByteArray(98, 'x') + '"';
    EXPECT_NO_THROW(JSONValue::parse(exactly, {.maxBytes = 100, .maxDepth = 8}));
    EXPECT_THROW(JSONValue::parse(exactly + ' ', {.maxBytes = 100, .maxDepth = 8}), JSONError);

    for (const char* broken : {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "tru", "\"\\x\"", "[1] 2", "\"a\nb\""})
        EXPECT_THROW(JSONValue::parse(broken), JSONError) << broken;
}

}  // namespace
