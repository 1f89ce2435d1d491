#pragma once
// The lines on their way from the writers to a list that empties itself once it holds more than `limit`
// entries. A line the list would have lost to that emptying by the time it is shown is dropped here, so
// however far the list's thread lags behind the writers, no more than `limit` lines wait and a batch costs
// no more than the list can hold. Not locked: its owner guards it.
#include <cstddef>
#include <string>
#include <vector>

namespace encap {

// What the list takes in one go: emptied first when `clearFirst`, then the lines appended, oldest first.
struct ListBatch {
  bool clearFirst = false;
  std::vector<std::string> lines;
};

class ListFeed {
 public:
  explicit ListFeed(std::size_t limit) : limit_(limit) {}

  // True when no batch was waiting for the list's thread before this line: the owner then posts one.
  [[nodiscard]] bool Add(std::string line);
  // The batch since the last one; the next line asks for a new one.
  ListBatch Take();
  // The list's own thread emptied the list: the lines still waiting go with it.
  void Emptied();

 private:
  std::size_t limit_;
  // Entries the list holds once the waiting batch is in.
  std::size_t listed_ = 0;
  ListBatch waiting_;
  bool posted_ = false;
};

}  // namespace encap
