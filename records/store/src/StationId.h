#pragma once
// The station's id outlives any one records file: it is kept in a side file beside it, so a file started
// anew after a damaged one keeps the station's identity.
#include <QString>

namespace records {

// The id in <folder>/station.id; empty when there is none or it is not an id.
QString ReadStationId(const QString& folder);
bool WriteStationId(const QString& folder, const QString& id);
QString NewId();

}  // namespace records
