// A disk that fills under a running station: what the station says of its lost records and when, and log files
// that keep whole lines when a write is cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogFile.h"
#include "RecordWrites.h"
#include "qrv_test/file_size_limit.h"
#include "qrv_test/file_text.h"
#include "qrv_test/temp_dir.h"

namespace {

using Record = RecordWrites::Record;

struct Write {
  Record record;
  bool written;
};

struct OutageCase {
  const char* name;
  std::vector<Write> writes;
  // What the station said, each text's first words, in order.
  std::vector<std::string> said;
  std::string failure;  // what Failure() names at the end, "" for none
};

const OutageCase kOutageCases[] = {
    {"WrittenRecordsSayNothing", {{Record::Counts, true}, {Record::TestLog, true}}, {}, ""},
    {"AnOutageIsSaidOnceHoweverManyWritesFail",
     {{Record::Counts, false}, {Record::TestLog, false}, {Record::Counts, false}, {Record::TestLog, false}},
     {"Station records are not written: the lot counts could not be written to counts.ini"},
     "the lot counts could not be written to counts.ini"},
    {"ItEndsOnlyWhenEveryRecordIsWrittenAgain",
     {{Record::TestLog, false}, {Record::Counts, false}, {Record::TestLog, true}},
     {"Station records are not written: the test log could not be written to A.csv"},
     "the lot counts could not be written to counts.ini"},
    {"ItsEndIsSaidOnceAndTheNextOutageAgain",
     {{Record::Counts, false}, {Record::Counts, true}, {Record::Counts, true}, {Record::TestLog, false}},
     {"Station records are not written: the lot counts", "Station records are written again",
      "Station records are not written: the test log"},
     "the test log could not be written to A.csv"},
    {"AMarkNotWrittenIsAnOutageOfItsOwn",
     {{Record::Marks, false}, {Record::Counts, true}, {Record::TestLog, true}, {Record::Marks, true}},
     {"Station records are not written: the mark of a run could not be written to RunTold_0.json",
      "Station records are written again"},
     ""},
};

std::string FileOf(Record record) {
  switch (record) {
    case Record::Counts: return "counts.ini";
    case Record::TestLog: return "A.csv";
    case Record::Marks: return "RunTold_0.json";
  }
  return {};
}

class RecordOutage : public ::testing::TestWithParam<OutageCase> {};

TEST_P(RecordOutage, IsSaidAtItsBeginningAndItsEnd) {
  const OutageCase& c = GetParam();
  std::vector<std::string> said;
  RecordWrites writes([&](const std::string& text) { said.push_back(text); });
  for (const Write& w : c.writes) writes.Note(w.record, w.written, FileOf(w.record));
  ASSERT_EQ(said.size(), c.said.size()) << ::testing::PrintToString(said);
  for (std::size_t i = 0; i < said.size(); ++i) EXPECT_TRUE(said[i].starts_with(c.said[i])) << said[i];
  EXPECT_EQ(writes.Failure(), c.failure);
}

INSTANTIATE_TEST_SUITE_P(Writes, RecordOutage, ::testing::ValuesIn(kOutageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A block the disk takes only in part is taken back: the file ends in the last whole write, and the next write
// that fits follows it directly.
TEST(LogFileOnAFullDisk, AnAppendCutShortLeavesTheFileAsItWas) {
  const qrv::test::TempDir dir;
  const std::string existing = dir.File("existing.csv");
  const std::string created = dir.File("created.csv");
  qrv::test::WriteFile(existing, "row 1\r\n");
  {
    const qrv::test::FileSizeLimit full(16);
    ASSERT_TRUE(full.Holds());
    EXPECT_FALSE(logfile::AppendToExisting(existing, "row 2 that does not fit\r\n"));
    EXPECT_FALSE(logfile::AppendLine(created, "row 1\r\n", [] { return std::string("a header too long\r\n"); }));
    EXPECT_TRUE(logfile::AppendToExisting(existing, "row 2\r\n")) << "a line that fits is written";
  }
  EXPECT_EQ(qrv::test::ReadFile(existing), "row 1\r\nrow 2\r\n");
  EXPECT_EQ(qrv::test::ReadFile(created), "") << "a header cut short is taken back with its line";
  EXPECT_TRUE(logfile::AppendLine(created, "row 1\r\n", [] { return std::string("header\r\n"); }));
  EXPECT_EQ(qrv::test::ReadFile(created), "header\r\nrow 1\r\n") << "the header comes once the disk takes it";
}

}  // namespace
