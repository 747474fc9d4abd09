/*
 * Pins the line protocol. LineToList splits a line at blanks into items, with double quotes
 * grouping text anywhere in a token. ListToLine writes each item quoted, turning a double quote
 * into two single quotes and control bytes into blanks, so a line read back gives the same items.
 * It also covers CutToken, ValueDef, AssignPairs, ErrorText and LineSplitter, which cuts a byte
 * stream into lines.
 */
#include "protocol/line_format.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/line_splitter.h"

namespace korvane {
namespace {

using Items = std::vector<std::string>;

// A quote opens or closes a quoted span inside the current token. Only a space ends a token, and
// an unclosed quote runs to the end of the line.
TEST(LineToListTest, ReadsEveryEdgeCaseOfTheFormat) {
  struct Case {
    const char* what;
    std::string line;
    Items items;
  };
  // Example: in "a b"c d the quoted span gives a b, c joins it to make "a bc", and the blank then
  // starts "d".
  const Case cases[] = {
      {"empty", "", {}},
      {"blanks only", "  \t ", {}},
      {"two items", R"("a=1" "b=2")", {"a=1", "b=2"}},
      {"blanks in value kept, also at both ends", R"("Name= x  y " "b=2")", {"Name= x  y ", "b=2"}},
      {"runs of blanks give no empty token", "\"a=1\"     \"b=2\"", {"a=1", "b=2"}},
      {"quoted empty item", R"("a=1" "" "b=2")", {"a=1", "", "b=2"}},
      {"quoted item ending the line", R"(x "a b")", {"x", "a b"}},
      {"quoted item then more of the token", R"("a b"c d)", {"a bc", "d"}},
      {"empty value", R"("Name=")", {"Name="}},
      {"repeated key kept", R"("a=1" "A=2")", {"a=1", "A=2"}},
      {"two single quotes stay", R"("Name=it''s")", {"Name=it''s"}},
      {"unclosed quote runs to the end", R"("a=1" "Name=open  value)", {"a=1", "Name=open  value"}},
      {"unquoted words", "get ids", {"get", "ids"}},
      {"token without '='", R"(token "a=1")", {"token", "a=1"}},
      {"quotes anywhere in a token", R"(a"b c"d e)", {"ab cd", "e"}},
      {"adjacent quoted items are one token", R"("a=1""b=2")", {"a=1b=2"}},
      {"blanks and CR around the line", "  \"x=1\" \r", {"x=1"}},
      {"lone CR inside quotes is kept", "\"a=x\ry\"", {"a=x\ry"}},
      {"tab is no separator", "a\tb c", {"a\tb", "c"}},
      {"a tab ending an unquoted token is trimmed", "a\t b", {"a", "b"}},
      {"quote alone", "\"", {""}},
      {"answer line", R"(404 "AnswerId=7" "Error=element not found")",
       {"404", "AnswerId=7", "Error=element not found"}},
  };
  // The << c.what names the failing case in the test output.
  for (const Case& c : cases) {
    EXPECT_EQ(LineToList(c.line).Items(), c.items) << c.what;
  }
}

TEST(ListToLineTest, WritesEveryEdgeCaseOfTheFormat) {
  struct Case {
    const char* what;
    Items items;
    std::string line;
  };
  const Case cases[] = {
      {"empty list", {}, ""},
      {"one item", {"a=1"}, R"("a=1")"},
      {"one blank between items", {"a=1", "b=2"}, R"("a=1" "b=2")"},
      {"blanks in value", {" x = y "}, R"(" x = y ")"},
      {"empty item", {""}, R"("")"},
      {"double quote as two single quotes", {R"(Name=say "hi")"}, R"("Name=say ''hi''")"},
      {"LF, CR and tab become blanks", {"RT=x\n300 Info=deleted\r\t!"}, R"("RT=x 300 Info=deleted  !")"},
      {"UTF-8 passes", {"Name=Binärzahl"}, R"("Name=Binärzahl")"},
  };
  for (const Case& c : cases) {
    // Items are built with Add, which keeps their order and any duplicates as given.
    ItemList list;
    for (const std::string& item : c.items) list.Add(item);
    EXPECT_EQ(ListToLine(list), c.line) << c.what;
  }
  // The overload that takes a pointer gives an empty line for null.
  EXPECT_EQ(ListToLine(nullptr), "");
}

// Leading and trailing blanks, '=' inside a value and an empty value all survive, because every
// written item is quoted.
TEST(CommandLineTest, ItemsSurviveTheRoundTrip) {
  ItemList list;
  for (const char* item : {"Id=17", "Name=  leading and trailing  ", "Comment=a=b=c", "x", "Empty="}) list.Add(item);
  // Comparing whole ItemLists checks both the order and the number of items.
  EXPECT_EQ(LineToList(ListToLine(list)), list);
}

// A double quote cannot be written inside a quoted item, so it becomes two single quotes; the
// reader does not change them back.
TEST(CommandLineTest, DoubleQuoteArrivesAsTwoSingleQuotes) {
  ItemList list;
  list.SetValue("Name", R"(A "B")");
  EXPECT_EQ(LineToList(ListToLine(list)).Value("Name"), "A ''B''");
}

// A text from a tuner (RDS radio text) that holds a line break must not be
// read as a second line by the peer.
TEST(CommandLineTest, LineBreakInAnItemCannotInjectALine) {
  ItemList list;
  // The value holds an LF followed by text shaped like a deletion push.
  list.SetValue("RT", "x\n300 \"Info=deleted\" \"Object=tuner\" \"ObjectId=vek_1_12\"");
  LineSplitter splitter;
  // ListToLine turns the LF into a blank, so the splitter finds only the one CR LF that was
  // appended.
  const auto lines = splitter.Feed("300 " + ListToLine(list) + "\r\n");
  ASSERT_EQ(lines.size(), 1u);
  const ItemList read = LineToList(lines[0]);
  // The inner double quotes were written as single quotes, so the whole RT value stays one token:
  // "300" and the RT item give 2.
  EXPECT_EQ(read.Count(), 2u);
  EXPECT_FALSE(read.HasKey("Info"));
}

// CutToken skips leading separators, strips the quotes and leaves the rest trimmed. Once the line
// is empty it sets the token to "" and does not keep the old one.
TEST(CutTokenTest, TakesOneTokenAndLeavesTheRestTrimmed) {
  std::string line = R"(  "a b"   "c" )";
  std::string token = "old";
  CutToken(line, ' ', token);
  EXPECT_EQ(token, "a b");
  EXPECT_EQ(line, R"("c")");
  CutToken(line, ' ', token);
  EXPECT_EQ(token, "c");
  EXPECT_EQ(line, "");
  CutToken(line, ' ', token);
  EXPECT_EQ(token, "");

  // The separator is a parameter, here ';' in place of the blank.
  line = "a;b;c";
  CutToken(line, ';', token);
  EXPECT_EQ(token, "a");
  EXPECT_EQ(line, "b;c");
}

// Each line is about a million bytes: a quote then blanks, only quotes, blanks then a quote, and
// 2^18 pairs of "a " that give 262144 tokens.
TEST(CutTokenTest, LongLinesCostLinearTime) {
  // Would take minutes if every step scanned the rest of the line again.
  for (const std::string& line : {"\"" + std::string(1 << 20, ' ') + "x", std::string(1 << 20, '"'),
                                  std::string(1 << 20, ' ') + "\"", [] {
                                    std::string s;
                                    for (int i = 0; i < (1 << 18); ++i) s += "a ";
                                    return s;
                                  }()}) {
    ItemList list = LineToList(line);
    // This check is only a loose bound; the parsing cost is what the test exercises.
    EXPECT_LE(list.Count(), line.size());
  }
}

TEST(ValueDefTest, EmptyValueIsNotMissing) {
  const ItemList list = LineToList(R"("Name=" "a=1" "A=2" "noequals")");
  // An empty value counts as present. Key lookup ignores case, so "NAME" finds "Name=". With "a=1"
  // and "A=2" the first wins, and an item without '=' has no key.
  EXPECT_EQ(ValueDef(list, "Name", "default"), "");
  EXPECT_EQ(ValueDef(list, "Comment", "default"), "default");
  EXPECT_EQ(ValueDef(list, "a", "default"), "1");  // first wins
  EXPECT_EQ(ValueDef(list, "NAME", "default"), "");
  EXPECT_EQ(ValueDef(list, "noequals", "default"), "default");
}

TEST(AssignPairsTest, AssignsInOrderAndIgnoresAnUnpairedText) {
  ItemList list;
  // The texts are read as key/value pairs in order. b's empty value leaves no item, A=4 takes the
  // place of a=1 because key matching ignores case, and the unpaired last text is dropped.
  AssignPairs(list, {"a", "1", "b", "", "c", "3", "A", "4", "dangling"});
  EXPECT_EQ(list.Items(), (Items{"A=4", "c=3"}));
}

TEST(ErrorTextTest, GivesTheFixedTexts) {
  // Only 401, 403 to 405 and 407 to 412 have their own texts; 400, 402, 406, 413 and codes outside
  // the 400s give "unknown error".
  const std::pair<int, const char*> cases[] = {
      {400, "unknown error"},
      {401, "unknown command/subcommand"},
      {402, "unknown error"},
      {403, "element was changed by someone"},
      {404, "element not found"},
      {405, "could not set value"},
      {406, "unknown error"},
      {407, "preset is part of booking"},
      {408, "tuner is part of booking"},
      {409, "no such tuner"},
      {410, "could not set given system setting"},
      {411, "wrong tuner type"},
      {412, "wrong audio channel"},
      {413, "unknown error"},
      {200, "unknown error"},
      {-1, "unknown error"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(ErrorText(code), text) << code;
}

TEST(LineSplitterTest, SplitsAtLfOnlyAndDropsOneCr) {
  LineSplitter splitter;
  // Lines end only at LF; "get " stays buffered, and Pending counts its 4 bytes.
  EXPECT_EQ(splitter.Feed("ping\r\nget "), Items{"ping"});
  EXPECT_EQ(splitter.Pending(), 4u);
  // A CR with no LF yet is held and gives no line.
  EXPECT_EQ(splitter.Feed("ids\r"), Items{});
  // Only one CR just before the LF is dropped, so "a\rb\r\r\n" gives "a\rb\r". An empty line
  // between two LFs gives "", and "last" stays pending.
  EXPECT_EQ(splitter.Feed("\n\na\rb\r\r\nlast"), (Items{"get ids", "", "a\rb\r"}));
  EXPECT_EQ(splitter.Pending(), 4u);
  EXPECT_EQ(splitter.DroppedLines(), 0u);
}

TEST(LineSplitterTest, DropsOverlongLinesAndGoesOn) {
  // The limit is 8 bytes; the next line shows that a dropping CR does not count toward it.
  LineSplitter splitter(8);
  EXPECT_EQ(splitter.Feed("12345678\r\n"), Items{"12345678"});
  // The 9-byte line is dropped whole and counted.
  EXPECT_EQ(splitter.Feed("123456789\n"), Items{});
  EXPECT_EQ(splitter.DroppedLines(), 1u);
  // An endless line is not buffered without bound.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(splitter.Feed("0123456789"), Items{});
  // Bytes of a line already too long are thrown away, so nothing stays pending.
  EXPECT_EQ(splitter.Pending(), 0u);
  // "rest" ends the endless line, which is counted as a second drop at its LF; "ok" then passes.
  EXPECT_EQ(splitter.Feed("rest\nok\n"), Items{"ok"});
  EXPECT_EQ(splitter.DroppedLines(), 2u);
}

}  // namespace
}  // namespace korvane
