#pragma once
// Whether the station's records reach their files: the lot counts (the model's Config.ini), the sites'
// test logs and the marks of the runs whose result goes out before their count. On a full disk a run still ends and reports to its handler, but what it leaves behind is lost,
// and the platform error log may sit on the same disk. So the operator hears of it once when the first write
// fails and once when the writes go through again, not with every run; until then a start is refused rather
// than testing modules that nothing counts.
#include <array>
#include <functional>
#include <mutex>
#include <string>

class RecordWrites {
 public:
  enum class Record { Counts, TestLog, Marks };
  // Where the station speaks to the operator; called outside the lock, from the thread of the write.
  using Say = std::function<void(const std::string& text)>;

  explicit RecordWrites(Say say);

  // Any thread: the outcome of one write of the record into the file named.
  void Note(Record record, bool written, const std::string& file);
  // "" while every record's last write went through; else what was not written (counts first).
  std::string Failure() const;

 private:
  static constexpr std::size_t kRecords = 3;
  static std::string FailureText(Record record, const std::string& file);

  mutable std::mutex m_lock;
  std::array<std::string, kRecords> m_failures;  // each record's failure, "" once a write went through
  const Say m_say;
};
