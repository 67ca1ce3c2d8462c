/*
 * Runs the decoder from JSON text through a small schema to the filled struct, the error message
 * or the list of skipped members. decodeShape expects success and returns the result, while
 * decodeError returns the message of a failed decoding; tests that need the status or the partly
 * filled target call decode themselves. Rules with many variants are tables of input and expected
 * outcome, and their loops print the JSON or member name of a failing case. The schema objects are
 * built once and shared by the tests.
 */
#include "platform/json/decode.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace json {
namespace {

// A small schema of its own, so that the rules are exercised apart from any
// one configuration layout.
struct Point {
  std::string x;
  std::string y;
};

struct Shape {
  std::string label;
  Point origin;
  std::vector<Point> points;
  std::vector<std::string> tags;
  // Starts as true, so a decoded false can be told from a field that was never set.
  bool closed = true;
};

const Record<Point>& pointType() {
  static const Record<Point> type =
      Record<Point>("Point").field("x", &Point::x, text()).field("y", &Point::y, text());
  return type;
}

const Record<Shape>& shapeType() {
  static const ListOf<Point> points(pointType());
  static const ListOf<std::string> tags(text());
  // Both label and group_id lead to Shape::label, so when data holds both, the later one stays.
  // The lists are declared first because the record's initializer uses them.
  static const Record<Shape> type = Record<Shape>("Shape")
                                        .field("label", &Shape::label, text())
                                        .field("origin", &Shape::origin, pointType())
                                        .field("points", &Shape::points, points)
                                        .field("tags", &Shape::tags, tags)
                                        .field("closed", &Shape::closed, boolean())
                                        .field("group_id", &Shape::label, text());
  return type;
}

// `start` is taken by value, so a caller's Shape is unchanged and can be decoded over more than
// once. After a failure the expectation is recorded and the Shape is returned as far as it was
// filled.
Shape decodeShape(const std::string& json, Shape start = {}) {
  Status status = decode(json, shapeType(), start);
  EXPECT_TRUE(status.ok()) << json << "\n" << status.error().message();
  return start;
}

// The marker for success equals no expected message, so input that is wrongly accepted shows up in
// the caller's comparison.
std::string decodeError(const std::string& json) {
  Shape shape;
  Status status = decode(json, shapeType(), shape);
  if (status.ok()) return "(accepted)";
  return status.error().message();
}

TEST(Decode, FillsFieldsAndKeepsListOrder) {
  // The repeated "a" and "t2" and the unsorted tags would expose a decoder that dropped duplicates
  // or sorted.
  Shape s = decodeShape(R"({"label":"sq","origin":{"x":"0","y":"1"},
      "points":[{"x":"a"},{"y":"b"},{"x":"a"}],"tags":["t2","t1","t2"]})");
  EXPECT_EQ(s.label, "sq");
  EXPECT_EQ(s.origin.x, "0");
  EXPECT_EQ(s.origin.y, "1");
  ASSERT_EQ(s.points.size(), 3u);
  EXPECT_EQ(s.points[0].x, "a");
  EXPECT_EQ(s.points[1].y, "b");
  EXPECT_EQ(s.points[2].x, "a");
  EXPECT_EQ(s.tags, (std::vector<std::string>{"t2", "t1", "t2"}));
}

TEST(Decode, MatchesNamesExactlyThenByCaseFolding) {
  struct NameCase {
    std::string member;
    bool fills;
  };
  for (const NameCase& c : std::vector<NameCase>{
           {"label", true},
           {"Label", true},
           {"LABEL", true},
           {"lab\\u0065l", true},
           {"Group_ID", true},
           {"GROUP_\xC4\xB1" "D", false},  // dotless i does not fold onto i
           {"group-id", false},
           {"groupid", false},
           {"label ", false},
       }) {
    Shape s = decodeShape("{\"" + c.member + "\":\"v\"}");
    EXPECT_EQ(s.label, c.fills ? "v" : "") << c.member;
  }
  // Long s (U+017F) folds onto s.
  EXPECT_EQ(decodeShape("{\"TAG\xC5\xBF\":[\"t\"]}").tags,
            std::vector<std::string>{"t"});
  // An exact match wins over an earlier case-folded one.
  struct Exact {
    std::string upper, lower;
  };
  static const Record<Exact> exact = Record<Exact>("Exact")
                                         .field("A", &Exact::upper, text())
                                         .field("a", &Exact::lower, text());
  Exact e;
  // Key A stands before a in the schema, so a single pass that folded case at once would stop at A
  // and fill upper.
  ASSERT_TRUE(decode(R"({"a":"1"})", exact, e).ok());
  EXPECT_EQ(e.upper, "");
  EXPECT_EQ(e.lower, "1");
}

TEST(Decode, SkipsUnknownMembersWithTheirWholeValue) {
  // The brackets inside "}]" and "]" would end the skipping too early if strings were not stepped
  // over whole. The points within comment must not reach the Shape, although the schema knows that
  // name.
  Shape s = decodeShape(R"({"comment":{"label":"no","points":[[{"x":"}]"}]]},
      "label":"yes","extra":[1,"]",{"a":null}],"n":-1.5e3,"t":true})");
  EXPECT_EQ(s.label, "yes");
  EXPECT_TRUE(s.points.empty());
}

TEST(Decode, TellsSkippedMembersByTheirWrittenPlaceWithTheNearestKey) {
  struct Case {
    std::string json;
    std::vector<SkippedMember> skipped;
  };
  // Some distances behind the hints: groupId equals group_id once case and underscores are
  // dropped, so it counts 0 edits; tgas is one swap from tags; lbl lacks two letters of label.
  // From labs, label takes a substitution and an insertion, tags two substitutions. The name xx is
  // one edit from x, but the key is only one character long, so it gets no hint.
  const Case cases[] = {
      // Names that match under case folding fill their fields: not skipped.
      {R"({"Label":"a","LABEL":"b","Group_ID":"c","Origin":{"X":"1"},"TAGS":[]})", {}},
      // Paths as written, nested and in lists; a skipped value's members are
      // not told apart from it.
      {R"({"Origin":{"x":"1","z":"2"},"points":[{"x":"a"},{"X":"b","xx":"c"}],
          "comment":{"label":"no","points":[{"q":1}]}})",
       {{"Origin.z", ""}, {"points[1].xx", ""}, {"comment", ""}}},
      {R"({"shapes":[{"lable":"a"}],"tags":["t",null]})", {{"shapes", ""}}},
      // A member given twice is told twice, also inside repeated objects.
      {R"({"origin":{"w":"1"},"origin":{"w":"2"},"lable":"a","lable":"b"})",
       {{"origin.w", ""}, {"origin.w", ""}, {"lable", "label"}, {"lable", "label"}}},
      // Hints: case and underscores, up to two edits, a swap as one edit.
      {R"({"groupId":"","GROUPID":"","group-id":"","tgas":"","lbl":"","labels":"",
          "pionts":[],"Orgin":{}})",
       {{"groupId", "group_id"}, {"GROUPID", "group_id"}, {"group-id", "group_id"},
        {"tgas", "tags"}, {"lbl", "label"}, {"labels", "label"}, {"pionts", "points"},
        {"Orgin", "origin"}}},
      // Farther than two edits, or as many edits as the key is long.
      {R"({"lb":"","points_list":[],"origin":{"xx":"","yz":"","a":""}})",
       {{"lb", ""}, {"points_list", ""}, {"origin.xx", ""}, {"origin.yz", ""}, {"origin.a", ""}}},
      // Two edits from label and from tags: the earlier key wins.
      {R"({"labs":""})", {{"labs", "label"}}},
  };
  for (const Case& c : cases) {
    Shape shape;
    // Decoding appends to the list and does not clear it, so each case needs a fresh one.
    std::vector<SkippedMember> skipped;
    Status status = decode(c.json, shapeType(), shape, &skipped);
    EXPECT_TRUE(status.ok()) << c.json;
    EXPECT_EQ(skipped, c.skipped) << c.json;
  }

  // A type mismatch fails the decoding, yet every skipped member is told;
  // a syntax error tells none.
  Shape shape;
  std::vector<SkippedMember> skipped;
  // The mismatch at label comes first, yet both unknown names after it are told. The array given
  // for origin.y is a mismatch on a known key and therefore not in the list.
  EXPECT_FALSE(decode(R"({"label":1,"lable":"x","origin":{"y":[]},"nmae":""})", shapeType(), shape,
                      &skipped)
                   .ok());
  EXPECT_EQ(skipped, (std::vector<SkippedMember>{{"lable", "label"}, {"nmae", ""}}));
  skipped.clear();
  // The unknown member stands before the trailing comma that breaks the syntax, but the check
  // covers the whole text before decoding starts, so it is not told.
  EXPECT_FALSE(decode(R"({"lable":"x",})", shapeType(), shape, &skipped).ok());
  EXPECT_TRUE(skipped.empty());
}

TEST(Decode, NullLeavesTextAndRecordsButEmptiesLists) {
  Shape start;
  start.label = "keep";
  start.origin = {"1", "2"};
  start.points = {{"p", "q"}};
  start.tags = {"t"};
  // Each field starts with a value of its own, as nulls over defaults could not show whether a
  // field was left alone or reset.
  Shape s = decodeShape(R"({"label":null,"origin":null,"points":null,"tags":null})", start);
  EXPECT_EQ(s.label, "keep");
  EXPECT_EQ(s.origin.x, "1");
  EXPECT_TRUE(s.points.empty());
  EXPECT_TRUE(s.tags.empty());

  // A null element takes up a place in the list, so the element after it has index 1.
  Shape elements = decodeShape(R"({"points":[null,{"x":"a"}],"tags":[null,"b"]})");
  ASSERT_EQ(elements.points.size(), 2u);
  EXPECT_EQ(elements.points[0].x, "");
  EXPECT_EQ(elements.points[1].x, "a");
  EXPECT_EQ(elements.tags, (std::vector<std::string>{"", "b"}));

  // Null for the whole record leaves everything in it, lists included; a list is emptied only by a
  // null given for that list.
  Shape top = decodeShape("null", start);
  EXPECT_EQ(top.label, "keep");
  EXPECT_EQ(top.tags.size(), 1u);
}

TEST(Decode, BooleansTakeTrueAndFalseAndNullLeavesThem) {
  EXPECT_FALSE(decodeShape(R"({"closed":false})").closed);
  // The second name matches by case folding and fills the same field, so the later true replaces
  // false.
  EXPECT_TRUE(decodeShape(R"({"closed":false,"Closed":true})").closed);
  Shape open;
  open.closed = false;
  // Starting from false, the opposite of the default, shows that null does not bring the default
  // back.
  EXPECT_FALSE(decodeShape(R"({"closed":null,"label":"x"})", open).closed);
  EXPECT_TRUE(decodeShape(R"({"label":"x"})").closed);
}

TEST(Decode, DuplicateKeys) {
  // A later text replaces, a later null leaves, a later object merges, a
  // later array replaces the whole list.
  Shape s = decodeShape(R"({"label":"a","label":"b","label":null,
      "origin":{"x":"1","y":"2"},"origin":{"y":"3"},
      "points":[{"x":"1","y":"1"},{"x":"2"}],"points":[{"y":"9"}],
      "tags":["a","b"],"tags":["c"]})");
  EXPECT_EQ(s.label, "b");
  EXPECT_EQ(s.origin.x, "1");
  EXPECT_EQ(s.origin.y, "3");
  ASSERT_EQ(s.points.size(), 1u);
  // The first array had x "1" at this index. An empty x shows that the list was cleared and the
  // new element started from defaults, not merged as a repeated object would be.
  EXPECT_EQ(s.points[0].x, "");
  EXPECT_EQ(s.points[0].y, "9");
  EXPECT_EQ(s.tags, std::vector<std::string>{"c"});
}

TEST(Decode, StringEscapesAndInvalidUtf8) {
  struct StringCase {
    std::string json;  // the member's value as written in the file
    std::string text;  // what the field holds
  };
  const std::string fffd = "\xEF\xBF\xBD";
  for (const StringCase& c : std::vector<StringCase>{
           {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
           {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
           {R"("\u0000")", std::string("\0", 1)},
           {R"("\ud834\udd1e")", "\xF0\x9D\x84\x9E"},           // a surrogate pair
           {R"("\ud834x")", fffd + "x"},                         // lone high
           {R"("\udd1e")", fffd},                                // lone low
           {R"("\udd1e\ud834")", fffd + fffd},                   // inverted pair
           {R"("\udd1e\udd1e")", fffd + fffd},                   // two low halves
           {R"("\ud834\ud834\udd1e")", fffd + "\xF0\x9D\x84\x9E"},
           {R"("\ud834\n")", fffd + "\n"},
           {R"("\ud834\u0041")", fffd + "A"},
           {"\"caf\xC3\xA9 \xEF\xBF\xBD\"", "caf\xC3\xA9 " + fffd},  // valid UTF-8 kept
           {"\"a\xFFz\"", "a" + fffd + "z"},
           {"\"\xC0\xAF\"", fffd + fffd},                   // overlong '/'
           {"\"\xE2\x82\"", fffd + fffd},                   // truncated
           {"\"\xED\xA0\x80\"", fffd + fffd + fffd},        // UTF-8 encoded surrogate
           {"\"\xF4\x90\x80\x80\"", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
           {"\"\x80\"", fffd},
       }) {
    // The same value goes into a text field and a list element, so both ways of storing a string
    // are covered.
    Shape s = decodeShape("{\"label\":" + c.json + ",\"tags\":[" + c.json + "]}");
    EXPECT_EQ(s.label, c.text) << c.json;
    EXPECT_EQ(s.tags, std::vector<std::string>{c.text}) << c.json;
  }
  // Member names are decoded the same way before they are matched.
  EXPECT_EQ(decodeShape(R"({"\u006Cabel":"v"})").label, "v");
}

TEST(Decode, TypeMismatchNamesKindRecordPathAndType) {
  struct MismatchCase {
    std::string json;
    std::string error;
  };
  // The record named is the innermost one, but the path runs from the top: a number in origin.x is
  // reported as Point field origin.x. List positions are left out, hence points.y. A bad element
  // names the element's type, Point, whereas a bad value for the list itself names []Point.
  for (const MismatchCase& c : std::vector<MismatchCase>{
           {R"({"label":1})", "cannot decode number into Shape field label of type string"},
           {R"({"label":true})", "cannot decode bool into Shape field label of type string"},
           {R"({"label":false})", "cannot decode bool into Shape field label of type string"},
           {R"({"label":[]})", "cannot decode array into Shape field label of type string"},
           {R"({"label":{}})", "cannot decode object into Shape field label of type string"},
           {R"({"origin":"o"})", "cannot decode string into Shape field origin of type Point"},
           {R"({"origin":{"x":2}})", "cannot decode number into Point field origin.x of type string"},
           {R"({"points":{}})", "cannot decode object into Shape field points of type []Point"},
           {R"({"points":[{"y":[]}]})",
            "cannot decode array into Point field points.y of type string"},
           {R"({"points":["p"]})", "cannot decode string into Shape field points of type Point"},
           {R"({"tags":[1]})", "cannot decode number into Shape field tags of type string"},
           {R"({"closed":"false"})", "cannot decode string into Shape field closed of type bool"},
           {R"({"closed":0})", "cannot decode number into Shape field closed of type bool"},
           {R"({"closed":[true]})", "cannot decode array into Shape field closed of type bool"},
           {R"({"LABEL":1})", "cannot decode number into Shape field label of type string"},
           {"1", "cannot decode number into value of type Shape"},
           {"[]", "cannot decode array into value of type Shape"},
           {"\"s\"", "cannot decode string into value of type Shape"},
       }) {
    EXPECT_EQ(decodeError(c.json), c.error) << c.json;
  }
}

TEST(Decode, FirstMismatchWinsAndDecodingGoesOn) {
  Shape s;
  s.label = "before";
  // Two values mismatch, the number in tags and the boolean in origin.x, and the message must be
  // about the first in data order. The bad tag leaves an empty string in its place, and label,
  // which comes last, is still set.
  Status status = decode(R"({"tags":[1,"t"],"origin":{"x":true},"label":"after"})", shapeType(), s);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "cannot decode number into Shape field tags of type string");
  EXPECT_EQ(s.label, "after");
  EXPECT_EQ(s.tags, (std::vector<std::string>{"", "t"}));
}

TEST(Decode, SyntaxErrorSetsNothing) {
  Shape s;
  // The closing brace after the trailing comma is the 27th character, which is the column in the
  // message. The members before it are well formed, so only a check ahead of all storing keeps
  // them out of the Shape.
  Status status = decode(R"({"label":"x","tags":["a"],})", shapeType(), s);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(),
            "invalid character '}' looking for beginning of object key string (line 1, column 27)");
  EXPECT_EQ(s.label, "");
  EXPECT_TRUE(s.tags.empty());
}

TEST(Decode, DeepUnknownValuesAreSkippedWithoutRecursion) {
  // With the enclosing object, the 9999 brackets make 10000 levels of nesting.
  std::string deep = std::string(10000 - 1, '[') + std::string(10000 - 1, ']');
  Shape s = decodeShape("{\"junk\":" + deep + ",\"label\":\"ok\"}");
  EXPECT_EQ(s.label, "ok");
  // Here the deep value belongs to a known key, so it is passed over on the mismatch path, which
  // uses the same skipping as unknown members.
  EXPECT_EQ(decodeError("{\"label\":" + deep + "}"),
            "cannot decode array into Shape field label of type string");
}

}  // namespace
}  // namespace json
