#include "records/StationMachine.h"

#include <QSqlQuery>
#include <QVariant>

namespace records {

std::optional<StationMachine> ReadStationMachine(QSqlDatabase& db, const QString& stationId, const QString& home,
                                                 QSqlError* error) {
  QSqlQuery query(db);
  // The id's first row says where it was made (a file of the first builds kept no place: not here). Of the runs,
  // the last alone is read, from the page a write goes to anyway: a run made here is one from a row of this place
  // on.
  query.prepare(QStringLiteral(
      "SELECT COALESCE((SELECT home FROM station WHERE station_id = :id ORDER BY first_run_no, rowid LIMIT 1) = :home,"
      " 0) OR EXISTS (SELECT 1 FROM station s WHERE s.station_id = :id AND s.home = :home AND"
      " s.first_run_no <= l.run_no), l.run_no IS NOT NULL, l.machine_name"
      " FROM (SELECT 1) o LEFT JOIN (SELECT run_no, machine_name FROM runs ORDER BY run_no DESC LIMIT 1) l"));
  query.bindValue(QStringLiteral(":id"), stationId);
  query.bindValue(QStringLiteral(":home"), home);
  if (!query.exec() || !query.next()) {
    *error = query.lastError();
    return std::nullopt;
  }
  StationMachine machine;
  machine.settled = query.value(0).toBool();
  if (query.value(1).toBool()) machine.lastName = query.value(2).toString();
  return machine;
}

// An id made elsewhere that never had a run names no machine: it is no station's yet, and the copy takes its own.
bool KeepsStationId(const StationMachine& machine, const QString& machineName) {
  return machine.settled || (machine.lastName && *machine.lastName == machineName);
}

}  // namespace records
