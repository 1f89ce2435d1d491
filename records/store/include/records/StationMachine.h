#pragma once
// A station id belongs to the machine that made it, as a file id belongs to the place it was taken in. A records
// file that finds itself elsewhere (a station folder copied to another PC) keeps its station id for runs of the
// machine name its records were made under (the same station moved, another model of it); under another name it
// is another station, which takes an id of its own. A file where its id was made, or that made a run under it
// here already, keeps the id whatever its runs are called (the machine renamed in place).
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>

namespace records {

struct StationMachine {
  bool settled = false;             // the id holds here whatever the next run's machine name
  std::optional<QString> lastName;  // the machine name of the file's last run; none while it has none
};

// What the next run at `home` must agree with to go under `stationId`; nullopt with `error` set on failure.
std::optional<StationMachine> ReadStationMachine(QSqlDatabase& db, const QString& stationId, const QString& home,
                                                 QSqlError* error);

// Whether a run under `machineName` goes under the id `machine` was read for.
bool KeepsStationId(const StationMachine& machine, const QString& machineName);

}  // namespace records
