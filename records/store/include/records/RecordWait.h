#pragma once
// How a site that went on without its run's commit learns later that the run has reached the records file.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace records {

// Set once, by the records' writer, when the run (or its row as a run without record) has committed; read from
// any thread.
using CommitFlag = std::shared_ptr<const std::atomic<bool>>;

// A counted run whose record had not committed when its site went on: its start names it with its site.
struct RecordWait {
  qint64 startUtcMs = 0;
  CommitFlag committed;  // none: not handed to a writer (yet)
  // The lot it was counted under, kept with it when the site's counts start again under another; empty for a wait
  // read back from the counts' own lot and not yet handed to a writer.
  QString lot = QString();

  bool Committed() const { return committed && committed->load(); }
};

}  // namespace records
