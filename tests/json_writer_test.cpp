// The one JSON writer that the --json state and the page's data are written with: what it writes
// must read back, with nlohmann-json, as the values it was given, with a comma exactly between
// items however the objects and arrays nest, and no string may hold a byte that could end the
// page's script element or a raw control byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "writer.h"

namespace {

using nlohmann::ordered_json;

std::string Written(const std::function<void(json::Writer&)>& write,
                    json::Spacing spacing = json::kCompact) {
  json::Output out;
  json::Writer writer(out, spacing);
  write(writer);
  return out.Finish();
}

struct Document {
  const char* name;
  std::function<void(json::Writer&)> write;
  const char* expected;  // the same value as JSON text
};

TEST(JsonWriter, NestedObjectsAndArraysReadBackAsWritten) {
  const std::vector<Document> documents = {
      {"an empty object",
       [](json::Writer& w) {
         w.BeginObject();
         w.EndObject();
       },
       "{}"},
      {"empty arrays in arrays",
       [](json::Writer& w) {
         w.BeginArray();
         w.BeginArray();
         w.EndArray();
         w.BeginArray();
         w.BeginArray();
         w.EndArray();
         w.EndArray();
         w.BeginObject();
         w.EndObject();
         w.EndArray();
       },
       "[[], [[]], {}]"},
      {"members of every kind",
       [](json::Writer& w) {
         w.BeginObject();
         w.Key("n");
         w.Number(-7);
         w.Key("big");
         w.Number(std::uint64_t{18446744073709551615U});
         w.Key("yes");
         w.Bool(true);
         w.Key("none");
         w.Null();
         w.Key("maybe");
         w.NumberOrNull(std::optional<int>());
         w.Key("list");
         w.BeginArray();
         w.String("a");
         w.NumberOrNull(std::optional<int>(3));
         w.BeginObject();
         w.Key("");
         w.Bool(false);
         w.EndObject();
         w.EndArray();
         w.Key("after");
         w.String("");
         w.EndObject();
       },
       R"({"n": -7, "big": 18446744073709551615, "yes": true, "none": null, "maybe": null,
           "list": ["a", 3, {"": false}], "after": ""})"},
  };
  for (const Document& document : documents) {
    for (const json::Spacing spacing : {json::kCompact, json::kSpaced}) {
      const std::string text = Written(document.write, spacing);
      EXPECT_EQ(ordered_json::parse(text), ordered_json::parse(document.expected))
          << document.name << ": " << text;
    }
  }
}

// The --json state keeps a line for each list and for each object in a list: the layout goes
// after the comma, and before the closing bracket.
TEST(JsonWriter, PutsTheLayoutAfterTheComma) {
  const std::string text = Written(
      [](json::Writer& w) {
        w.BeginObject();
        w.Key("line");
        w.Number(1);
        w.Break("\n");
        w.Key("list");
        w.BeginArray();
        for (int i = 0; i < 2; ++i) {
          w.Break("\n  ");
          w.BeginObject();
          w.Key("i");
          w.Number(i);
          w.Key("j");
          w.Null();
          w.EndObject();
        }
        w.Break("\n");
        w.EndArray();
        w.Break("\n");
        w.Key("empty");
        w.BeginArray();
        w.EndArray();
        w.EndObject();
      },
      json::kSpaced);
  EXPECT_EQ(text,
            "{\"line\": 1,\n\"list\": [\n  {\"i\": 0, \"j\": null},\n  {\"i\": 1, \"j\": null}\n],"
            "\n\"empty\": []}");
}

// Every byte below 0x80, quotes, backslashes and '<' among them, and UTF-8 beyond.
std::string AwkwardText() {
  std::string text;
  for (int c = 0; c < 0x80; ++c) {
    text += static_cast<char>(c);
  }
  // U+00E9 and U+D55C (an e with an acute accent and a Hangul syllable) in UTF-8, and the end of
  // a script element.
  return text + "\xc3\xa9\xed\x95\x9c</script>";
}

TEST(JsonWriter, EscapesEveryStringSoThatItReadsBackAndCannotEndAScript) {
  const std::string text = AwkwardText();
  const std::string written = Written([&](json::Writer& w) {
    w.BeginArray();
    w.String(text);
    w.EndArray();
  });
  EXPECT_EQ(ordered_json::parse(written).at(0).get<std::string>(), text);
  EXPECT_EQ(written.find('<'), std::string::npos) << written;
  for (const char c : written) {
    EXPECT_GE(static_cast<unsigned char>(c), 0x20U) << "a raw control byte in " << written;
  }
  EXPECT_EQ(json::Quoted(text), written.substr(1, written.size() - 2));
}

TEST(JsonWriter, WritesALongStringInPiecesAsItWouldWhole) {
  const std::string text = AwkwardText();
  const std::string whole = Written([&](json::Writer& w) { w.String(text); });
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    const std::string pieces = Written([&](json::Writer& w) {
      w.BeginString();
      w.StringPiece(text.substr(0, cut));
      w.StringPiece(text.substr(cut));
      w.EndString();
    });
    EXPECT_EQ(pieces, whole) << "cut at " << cut;
  }
}

// A drain that is handed the text in pieces is handed all of it, in order.
TEST(JsonWriter, HandsOnLongOutputInPiecesThatMakeTheWhole) {
  std::string drained;
  std::size_t pieces = 0;
  json::Output out([&](std::string_view piece) {
    drained += piece;
    ++pieces;
  });
  json::Writer writer(out);
  writer.BeginArray();
  for (int i = 0; i < 100000; ++i) {
    writer.Number(i);
  }
  writer.EndArray();
  EXPECT_TRUE(out.Finish().empty());
  EXPECT_GT(pieces, 1U);
  const ordered_json read = ordered_json::parse(drained);
  ASSERT_EQ(read.size(), 100000U);
  EXPECT_EQ(read.back(), 99999);
}

}  // namespace
