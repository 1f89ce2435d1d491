#pragma once
// The station's id outlives any one records file: it is kept in a side file beside it, so a file started
// anew after a damaged one keeps the station's identity. A file's own id belongs to the place the file is
// in: a copy elsewhere (another folder, a cloned machine) takes a new one, and a new station id too when it
// runs under another machine name (StationMachine.h).
#include <QString>

#include "records/FileHome.h"

namespace records {

// The id in <folder>/station.id; empty when there is none or it is not an id.
QString ReadStationId(const QString& folder);
bool WriteStationId(const QString& folder, const QString& id);
QString NewId();

}  // namespace records
