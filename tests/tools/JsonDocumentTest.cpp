// The tests' JSON reader takes what RFC 8259 allows and refuses the rest, so
// that a --json document the tool got wrong fails its test.

#include <gtest/gtest.h>

#include "JsonDocument.h"

namespace flopdex::test {
namespace {

TEST(JsonDocument, ReadsValuesEscapesAndPairs) {
  const JsonValue doc = ParseJson(
      " {\"a\": [1, -20, 3.5e2, true, false, null], \"s\": \"q\\\"\\\\\\/\\b\\f\\n\\r\\t\\u001B\\u00e9\\ud83d\\ude00\","
      " \"o\": {}}\n");
  EXPECT_EQ(doc.Keys(), (std::vector<std::string>{"a", "s", "o"}));
  EXPECT_EQ(doc["a"].Size(), 6u);
  EXPECT_EQ(doc["a"][0].Int(), 1);
  EXPECT_EQ(doc["a"][1].Int(), -20);
  EXPECT_THROW(doc["a"][2].Int(), JsonError);  // not a whole number
  EXPECT_TRUE(doc["a"][3].Bool());
  EXPECT_FALSE(doc["a"][4].Bool());
  EXPECT_TRUE(doc["a"][5].IsNull());
  EXPECT_EQ(doc["s"].Str(), "q\"\\/\b\f\n\r\t\x1B\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(doc["o"].Size(), 0u);
  EXPECT_THROW(doc["missing"], JsonError);
  EXPECT_THROW(doc["a"][6], JsonError);
  EXPECT_THROW(doc["s"].Int(), JsonError);
}

TEST(JsonDocument, RefusesWhatIsNotJson) {
  for (const char* text : {"", "{", "{\"a\": 1,}", "[1,]", "[1 2]", "{\"a\" 1}", "{a: 1}", "{\"a\": 1}{}",
                           "{\"a\": 1, \"a\": 2}", "\"raw\ttab\"", "\"\\x41\"", "\"\\u12\"", "01", "1.", "-",
                           "1e", "tru", "nul", "'a'", "\"open"}) {
    EXPECT_THROW(ParseJson(text), JsonError) << text;
  }
}

}  // namespace
}  // namespace flopdex::test
