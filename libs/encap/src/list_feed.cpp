#include "list_feed.h"

#include <utility>

namespace encap {

bool ListFeed::Add(std::string line) {
  if (++listed_ > limit_) {
    // The entry past the limit empties the list, and with it every line that waits.
    listed_ = 0;
    waiting_.clearFirst = true;
    waiting_.lines.clear();
  } else {
    waiting_.lines.push_back(std::move(line));
  }
  return !std::exchange(posted_, true);
}

ListBatch ListFeed::Take() {
  posted_ = false;
  return std::exchange(waiting_, {});
}

void ListFeed::Emptied() {
  listed_ = 0;
  waiting_ = {};
}

}  // namespace encap
