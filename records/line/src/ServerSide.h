#pragma once
// The forwarder's side of the line's server: one transaction a batch. A run the server has already stays as
// it is; whether it is the run sent again or another one under the same key, their digests tell.
#include <QString>

#include <optional>
#include <vector>

#include "LineLink.h"
#include "StationSide.h"

namespace records {

struct BatchAnswer {
  qint64 inserted = 0;                // runs of the batch that were new on the server
  std::vector<qint64> otherContent;  // runs the server holds under the same key with other content
};

// Opens the batch's transaction and sends its runs and items as one statement, without waiting for the answer.
bool BeginBatch(LineLink& link, const Batch& batch, QString* error);
// Waits for the answer to the batch sent and compares the runs the server had with the ones sent.
std::optional<BatchAnswer> FinishBatch(LineLink& link, const Batch& batch, QString* error);
bool CommitBatch(LineLink& link, QString* error);

}  // namespace records
