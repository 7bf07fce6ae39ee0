/*
 * Pins down the text form of a log record: one JSON object per line, written strictly and read
 * leniently. Records go through the serializer and back through the parser, which must return an
 * equal record. The parser is then given hand-written lines, some unusual but valid, others
 * damaged, and has to answer nullopt for each damaged one. Local time text is checked separately
 * against a virtual clock, including instants too large to convert.
 */
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/record.h"
#include "platform/sim/virtual_clock.h"

namespace zavo::diagnostics {
namespace {

// The two times agree when the zone is UTC: 1740825000456 ms is 2025-03-01 10:30:00.456. Tests
// change a copy of this record, so a failure points at the one member they touched.
Record sample() {
  return Record{1740825000456, "2025-03-01 10:30:00.456", Level::Warn, "cli", "startup", "4242-7",
                "hello"};
}

TEST(LogRecordFormat, WritesMembersInOrderWithoutBlanks) {
  EXPECT_EQ(serialize_log_record(sample()).value(),
            R"({"time":1740825000456,"local_time":"2025-03-01 10:30:00.456","level":"WARN",)"
            R"("module":"cli","stage":"startup","mapping_session_id":"4242-7","message":"hello"})");
}

// An empty local time and an absent key mean the same thing, so the key is optional for the parser
// and the round trip loses nothing.
TEST(LogRecordFormat, EmptyLocalTimeLeavesTheKeyOutAndReadsBackEmpty) {
  Record record = sample();
  record.local_time.clear();
  std::string line = serialize_log_record(record).value();
  EXPECT_EQ(line.find("local_time"), std::string::npos);
  EXPECT_EQ(parse_log_record(line), record);
}

TEST(LogRecordFormat, EscapesOnlyWhatJsonRequires) {
  Record record = sample();
  record.message = std::string("a\nb\tc\"d\\e/f\x1f\x08\x0c\r\x01 \xc3\xa9 \xe2\x80\xa8") + '\0';
  std::string line = serialize_log_record(record).value();
  EXPECT_NE(line.find(R"("message":"a\nb\tc\"d\\e/f\u001f\b\f\r\u0001 )"
                      "\xc3\xa9 \xe2\x80\xa8\\u0000\"}"),
            std::string::npos)
      << line;
  // A raw line break would end the record early for a reader that splits the log into lines.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(parse_log_record(line), record);
}

TEST(LogRecordFormat, LevelNamesAreExact) {
  for (Level level : {Level::Debug, Level::Info, Level::Warn, Level::Error}) {
    EXPECT_EQ(parse_log_level(serialize_log_level(level)), level);
  }
  EXPECT_EQ(serialize_log_level(Level::Debug), "DEBUG");
  EXPECT_EQ(serialize_log_level(Level::Error), "ERROR");
  // Matching is by exact, whole, upper-case name: no trimming, no case folding and no longer
  // synonyms.
  for (const char* other : {"info", "Info", "INFO ", "", "WARNING"}) {
    EXPECT_EQ(parse_log_level(other), std::nullopt) << other;
  }
}

TEST(LocalTimeText, FormatsTheInstantInTheCurrentZone) {
  platform::sim::VirtualClock clock;
  EXPECT_EQ(format_local_time(clock, 1'740'825'000'456), "2025-03-01 10:30:00.456");
  EXPECT_EQ(format_local_time(clock, 0), "1970-01-01 00:00:00.000");
  // A Windows bias is what is added to local time to reach UTC, so -60 puts local time an hour
  // ahead: 10:30 becomes 11:30.
  clock.set_time_zone_bias(-60);  // UTC+1
  EXPECT_EQ(format_local_time(clock, 1'740'825'000'456), "2025-03-01 11:30:00.456");
  // Windows counts time in units of 100 ns, 10,000 to the millisecond, so here the multiplication
  // alone leaves 64 bits.
  EXPECT_EQ(format_local_time(clock, 18'446'744'073'709'551'615ull), std::nullopt);
  // Times 10,000 this is 18'446'744'073'709'550'000, which fits with 1'615 to spare. Adding the
  // distance from 1601 to 1970 is what no longer fits.
  EXPECT_EQ(format_local_time(clock, 1'844'674'407'370'955ull), std::nullopt);  // sum overflows
  // With the limit at 0 the clock refuses even an ordinary instant, and the refusal has to come
  // back as nullopt.
  clock.set_conversion_limit(0);
  EXPECT_EQ(format_local_time(clock, 1'740'825'000'456), std::nullopt);
}

// All required members except time, without braces, so that a case can put its own time or extra
// keys around them. The message comes last, which one rejected case relies on.
const std::string k_rest =
    R"("level":"INFO","module":"m","stage":"s","mapping_session_id":"-","message":"x")";

TEST(LogRecordParse, AcceptsLenientForms) {
  struct Case {
    std::string line;
    std::uint64_t time;
    std::string message;
  };
  const Case cases[] = {
      {"{\"time\":5," + k_rest + "}", 5, "x"},
      {" \t{\"time\":5," + k_rest + "} \r\n", 5, "x"},
      {R"({"message":"y","stage":"s","time":7,"mapping_session_id":"-","module":"m","level":"INFO"})",
       7, "y"},
      {"{\"pid\":12,\"time\":5," + k_rest + "}", 5, "x"},
      {"{\"time\":5," + k_rest + R"(,"extra":{"a":[1,-2.5e+3,{"b":null}],"c":true,"d":"\u00e9"}})",
       5, "x"},
      {"{\"time\":18446744073709551615," + k_rest + "}", 18446744073709551615ull, "x"},
      {R"({"time":0,"level":"INFO","module":"m","stage":"s","mapping_session_id":"-","message":"\ud83d\ude00\/"})",
       0, "\xf0\x9f\x98\x80/"},
      {R"({"time":0,"level":"INFO","module":"m","stage":"s","mapping_session_id":"-","\u006dessage":"z"})",
       0, "z"},
  };
  for (const Case& c : cases) {
    auto record = parse_log_record(c.line);
    ASSERT_TRUE(record.has_value()) << c.line;
    EXPECT_EQ(record->time, c.time) << c.line;
    EXPECT_EQ(record->message, c.message) << c.line;
    EXPECT_EQ(record->level, Level::Info);
  }
}

TEST(LogRecordParse, RejectsWhatIsNotARecord) {
  // Time must be a plain unsigned integer, so 1e3 and 05 fail, as does 18446744073709551616, one
  // above the largest. A repeated key is refused even if unknown, and ignored values must still be
  // valid JSON. The 100,000 nested brackets need a depth limit, or a recursive parser would run
  // out of stack. The last case cuts x" off k_rest and puts in the byte 0xff, which is not valid
  // UTF-8.
  const std::string rejected[] = {
      "",
      "not json",
      "[]",
      "{\"time\":5," + k_rest,
      "{\"time\":5," + k_rest + "} x",
      "{\"time\":5," + k_rest + "}{}",
      "{\"time\":1.5," + k_rest + "}",
      "{\"time\":-1," + k_rest + "}",
      "{\"time\":\"5\"," + k_rest + "}",
      "{\"time\":1e3," + k_rest + "}",
      "{\"time\":05," + k_rest + "}",
      "{\"time\":null," + k_rest + "}",
      "{\"time\":18446744073709551616," + k_rest + "}",
      R"({"time":5,"level":"info","module":"m","stage":"s","mapping_session_id":"-","message":"x"})",
      R"({"time":5,"level":"Info","module":"m","stage":"s","mapping_session_id":"-","message":"x"})",
      R"({"time":5,"level":"INFO","module":"m","stage":"s","mapping_session_id":"-","message":null})",
      R"({"time":5,"level":"INFO","module":"m","stage":"s","mapping_session_id":"-"})",
      R"({"time":5,"level":"INFO","module":"m","mapping_session_id":"-","message":"x"})",
      "{\"time\":5," + k_rest + ",\"message\":\"again\"}",
      "{\"time\":5,\"local_time\":\"a\",\"local_time\":\"b\"," + k_rest + "}",
      "{\"pid\":1,\"pid\":2,\"time\":5," + k_rest + "}",
      "{\"time\":5,\"local_time\":null," + k_rest + "}",
      "{\"time\":5,\"extra\":[1,]," + k_rest + "}",
      "{\"time\":5,\"extra\":tru," + k_rest + "}",
      "{\"time\":5,\"extra\":01," + k_rest + "}",
      R"({"time":5,"level":"INFO","module":"m","stage":"s","mapping_session_id":"-","message":"\ud800"})",
      R"({"time":5,"level":"INFO","module":"m","stage":"s","mapping_session_id":"-","message":"\x"})",
      "{\"time\":5,\"level\":\"INFO\",\"module\":\"m\",\"stage\":\"s\",\"mapping_session_id\":\"-"
      "\","
      "\"message\":\"raw\ttab\"}",
      "{\"time\":5,\"extra\":" + std::string(100000, '[') + std::string(100000, ']') + "," +
          k_rest + "}",
      "{\"time\":5," + k_rest.substr(0, k_rest.size() - 2) + "\xff\"}",
  };
  for (const std::string& line : rejected) {
    // The text is cut to 200 characters so that a failure of the deeply nested case does not print
    // 200,000 brackets.
    EXPECT_EQ(parse_log_record(line), std::nullopt) << line.substr(0, 200);
  }
}

}  // namespace
}  // namespace zavo::diagnostics
