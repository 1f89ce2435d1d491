#pragma once
// The forwarder's side of the line's server: one transaction a batch, under a file id the station's user holds.
// A run the server has already stays as it is; whether it is the run sent again or another one under the same
// key, their digests tell.
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

#include "LineLink.h"
#include "StationSide.h"

namespace records {

struct BatchAnswer {
  qint64 inserted = 0;                // runs of the batch that were new on the server
  std::vector<qint64> otherContent;  // runs the server holds under the same key with other content
  // The station ids of the batch that have runs of more than one machine name on the line, each with its names
  // ("id: 'A', 'B'; ..."); empty when none has.
  QString sharedIds;
};

// From now on the server itself cancels a statement of this connection that runs longer than `limit`.
bool BoundStatements(LineLink& link, std::chrono::milliseconds limit, QString* error);
struct Claim {
  bool owned = false;  // whether the connection's user holds the id now
  QString user;        // the connection's user
};

// Claims `fileId` for the connection's user when no user holds it: whether the user holds it now.
std::optional<bool> ClaimFileId(LineLink& link, const QString& fileId, QString* error);
// Claims `stationId` for the connection's user when no user holds it.
std::optional<Claim> ClaimStationId(LineLink& link, const QString& stationId, QString* error);
// Opens the batch's transaction and sends its runs and items as one statement, without waiting for the answer.
bool BeginBatch(LineLink& link, const Batch& batch, QString* error);
// Waits for the answer to the batch sent and compares the runs the server had with the ones sent.
std::optional<BatchAnswer> FinishBatch(LineLink& link, const Batch& batch, QString* error);
bool CommitBatch(LineLink& link, QString* error);
// Opens a transaction and adds the runs without record of `json` (row objects of the station's unrecorded table,
// file_id added) that the line does not hold yet; CommitBatch ends it.
bool AddUnrecorded(LineLink& link, const QByteArray& json, QString* error);
// After the server refused a batch for want of a right: when runs or lost runs of the batch carry machine names
// the line's owner has not given the connection's user, what the station says of it; an empty text when none do
// (the refusal is another). Outside the batch's transaction, which the caller has taken back.
std::optional<QString> MachinesRefused(LineLink& link, const Batch& batch, QString* error);
bool RollBackBatch(LineLink& link, QString* error);

}  // namespace records
