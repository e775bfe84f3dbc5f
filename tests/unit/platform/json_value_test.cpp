// JSON text into Values: the direct parse gives the tree the parser's document gives, with the
// same messages for broken text, and keeps whole numbers apart from fractions.
#include "platform/detail/json_value.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {
/// Structural equality, including member order and the integer kind.
::testing::AssertionResult same(const Value& a, const Value& b, const std::string& at = "$") {
    // Every mismatch found at this level leaves through here, so the message opens with the path
    // of the first difference, such as "$.objects[0].name: ".
    auto differ = [&](const std::string& what) {
        return ::testing::AssertionFailure() << at << ": " << what;
    };
    // The std::string makes this compare the text, not two pointers. Once the kinds match, the
    // checks below need to test only a's kind before reading both sides.
    if (std::string(a.kindName()) != b.kindName()) {
        return differ(std::string(a.kindName()) + " vs " + b.kindName());
    }
    // kindName() says "number" for whole numbers and fractions alike, so without this check 3 and
    // 3.0 would count as equal.
    if (a.isInteger() != b.isInteger()) {
        return differ("integer kind differs");
    }
    if (a.isBool() && a.asBool() != b.asBool()) {
        return differ("bool differs");
    }
    if (a.isNumber() && a.asNumber() != b.asNumber()) {
        return differ(std::to_string(a.asNumber()) + " vs " + std::to_string(b.asNumber()));
    }
    if (a.isString() && a.asString() != b.asString()) {
        return differ("'" + a.asString() + "' vs '" + b.asString() + "'");
    }
    if (a.isArray()) {
        // Sizes are settled first, so the loop can index b with a's range.
        if (a.asArray().size() != b.asArray().size()) {
            return differ("array sizes differ");
        }
        for (std::size_t i = 0; i < a.asArray().size(); ++i) {
            std::string item = at + "[" + std::to_string(i) + "]";
            // The inner result goes up unchanged because its message already holds the full path.
            if (auto r = same(a.asArray()[i], b.asArray()[i], item); !r) {
                return r;
            }
        }
    }
    if (a.isObject()) {
        if (a.asObject().size() != b.asObject().size()) {
            return differ("member counts differ");
        }
        // Members are paired by position, not looked up by key, so the same members in another
        // order differ: a, b against b, a fails at member 0.
        for (std::size_t i = 0; i < a.asObject().size(); ++i) {
            const auto& [ka, va] = a.asObject()[i];
            const auto& [kb, vb] = b.asObject()[i];
            if (ka != kb) {
                return differ("member " + std::to_string(i) + " is '" + ka + "' vs '" + kb + "'");
            }
            if (auto r = same(va, vb, at + "." + ka); !r) {
                return r;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The reference: the parser's document, converted member by member.
Value toValue(const nlohmann::json& j) {
    switch (j.type()) {
    case nlohmann::json::value_t::boolean:
        return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        // Both integer types pass through double, so 18446744073709551615 is rounded to 2^64. The
        // direct parse has to round the same way to compare equal.
        return Value::integer(j.get<double>());
    case nlohmann::json::value_t::number_float:
        return Value(j.get<double>());
    case nlohmann::json::value_t::string:
        return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
        Value::Array a;
        a.reserve(j.size());
        for (const auto& e : j) {
            a.push_back(toValue(e));
        }
        return Value(std::move(a));
    }
    case nlohmann::json::value_t::object: {
        Value::Object o;
        o.reserve(j.size());
        // nlohmann::json keeps its members in a map sorted by key, with each key once. That is why
        // the direct parse must also give sorted members without repeats.
        for (auto it = j.begin(); it != j.end(); ++it) {
            o.emplace_back(it.key(), toValue(it.value()));
        }
        return Value(std::move(o));
    }
    default:
        // null has no case of its own and ends here.
        return Value();
    }
}

Value viaDocument(const std::string& text) {
    nlohmann::json doc;
    std::string error;
    // An ASSERT macro can't be used in a function that returns a value, so a failed parse is
    // recorded and the conversion still runs.
    EXPECT_TRUE(detail::parseJson(text, doc, error)) << error;
    return toValue(doc);
}
} // namespace

TEST(JsonValue, DirectParseGivesTheDocumentsTree) {
    const char* const cases[] = {
        R"({"objects": [{"name": "A", "position": [1, -2.5, 3e2],
                         "components": [{"type": "T"}]}]})",
        // keys out of order, at several depths, and bytes above ASCII
        R"({"zeta": {"b": 1, "a": 2, "B": 3}, "alpha": [{"y": null, "x": true}], "\u00e9": 0})",
        // a repeated key keeps its last value, in its sorted place
        R"({"b": 1, "a": 2, "b": {"c": 3}, "a": false})",
        R"([[], {}, "", "tab\tquote\"", -0, 18446744073709551615, -9223372036854775808, 1.0])",
        R"(  42  )",
        R"({"k01": 1, "k17": 1, "k03": 1, "k15": 1, "k05": 1, "k13": 1, "k07": 1, "k11": 1,
            "k09": 1, "k10": 1, "k08": 1, "k12": 1, "k06": 1, "k14": 1, "k04": 1, "k16": 1,
            "k02": 1, "k18": 1, "k03": 2})", // more members than the small-object sort handles
    };
    for (const char* text : cases) {
        Value direct;
        std::string error;
        // Fatal, since after a failed parse there is no tree worth comparing.
        ASSERT_TRUE(detail::parseValue(text, direct, error)) << text << ": " << error;
        EXPECT_TRUE(same(direct, viaDocument(text))) << text;
    }
}

TEST(JsonValue, RepeatedKeysKeepTheLastValue) {
    Value v;
    std::string error;
    ASSERT_TRUE(detail::parseValue(R"({"n": 1, "m": 0, "n": 2, "n": 3})", v, error));
    // Four members are written but two remain: m moves to the front by sorting, and n follows with
    // 3, the last of 1, 2 and 3.
    ASSERT_EQ(v.asObject().size(), 2u);
    EXPECT_EQ(v.asObject()[0].first, "m");
    EXPECT_EQ(v.find("n")->asNumber(), 3);
}

TEST(JsonValue, RepeatedKeysAreReportedOnceEachWithWhereTheirObjectIs) {
    Value v;
    std::string error;
    std::vector<detail::RepeatedKey> repeated;
    ASSERT_TRUE(detail::parseValue(
        R"({"a": 1, "list": [{"x": 1}, {"k": {"y": 1, "y": 2}, "z": 0, "z": 1, "z": 2}], "a": 2})",
        v, error, &repeated));
    // An inner object's repeats come before those of the object around it, so the root's "a" is
    // last although it is written first. "z" appears three times but gives one entry. Places are
    // written as slash paths with array indexes, and the root is the empty string.
    ASSERT_EQ(repeated.size(), 3u);
    EXPECT_EQ(repeated[0].at, "/list/1/k");
    EXPECT_EQ(repeated[0].key, "y");
    EXPECT_EQ(repeated[1].at, "/list/1");
    EXPECT_EQ(repeated[1].key, "z");
    EXPECT_EQ(repeated[2].at, "");
    EXPECT_EQ(repeated[2].key, "a");
    EXPECT_EQ(v.find("list")->asArray()[1].find("z")->asNumber(), 2);
}

TEST(JsonValue, BrokenTextGivesTheDocumentParsesMessage) {
    const std::string cases[] = {
        "{objects: ", "[1, 2", R"({"a": 1} x)", "1e400",
        R"("\u12")",  "",      R"({"a" 1})",    std::string(129, '[') + std::string(129, ']'),
    };
    for (const std::string& text : cases) {
        Value v;
        nlohmann::json doc;
        std::string direct, viaDoc;
        EXPECT_FALSE(detail::parseValue(text, v, direct)) << text;
        EXPECT_FALSE(detail::parseJson(text, doc, viaDoc)) << text;
        // Two empty messages would pass the comparison below, so the text itself is required too.
        EXPECT_FALSE(direct.empty()) << text;
        EXPECT_EQ(direct, viaDoc) << text;
    }
}

TEST(JsonValue, NestingIsLimitedTo128Levels) {
    Value v;
    std::string error;
    // The limit is inclusive: 128 open brackets still parse, one more does not.
    std::string deepest = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(detail::parseValue(deepest, v, error)) << error;
    // A second '{' where a key is due is already a syntax error, so this also requires the nesting
    // message to win over the syntax one.
    EXPECT_FALSE(detail::parseValue(std::string(129, '{'), v, error));
    EXPECT_EQ(error, "nesting deeper than 128 levels");
}

TEST(JsonValue, WholeNumbersAreIntegersAndFractionsAreNot) {
    struct Case {
        const char* text;
        bool integer;
        double value;
    };
    // The spelling decides, not the value: 3.0 and 3e0 are whole yet not integers. 4294967299 is
    // 2^32 + 3, which would come out as 3 if cut to 32 bits.
    const Case cases[] = {
        {"3", true, 3},    {"-2", true, -2},  {"4294967299", true, 4294967299.0},
        {"3.0", false, 3}, {"3e0", false, 3}, {"0.5", false, 0.5},
    };
    for (const Case& c : cases) {
        Value v;
        std::string error;
        ASSERT_TRUE(detail::parseValue(c.text, v, error)) << c.text;
        EXPECT_TRUE(v.isNumber()) << c.text;
        EXPECT_EQ(v.isInteger(), c.integer) << c.text;
        EXPECT_EQ(v.asNumber(), c.value) << c.text;
        EXPECT_STREQ(v.kindName(), "number") << c.text;
    }
    // For Values built in code, the C++ argument type decides: int gives an integer, double does
    // not, and a string of digits stays a string.
    EXPECT_TRUE(Value(7).isInteger());
    EXPECT_FALSE(Value(7.0).isInteger());
    EXPECT_FALSE(Value("7").isNumber());
}
