#pragma once
// A records file's ids on the line: each row of its station table is one id, from the run it starts at, with
// the place (machine and folder) the file took it in. A run goes under the newest id that starts at or before
// it. A file takes a new id wherever its next runs would meet the line's runs of another file under the same
// key: at its first opening, in a place it was copied to, or when the line already holds one of its run numbers.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>

namespace records {

// The machine (host name and machine id) and the folder (as the file system resolves it) a file in `folder`
// is at; two copies of one file never share it.
QString FileHome(const QString& folder);

// Starts a new id for the station `stationId` at `home`, from run `firstRunNo` on; without it, from the file's
// next run (past every number it gave, the runs a damage cost too: they stay under the id they were counted
// under), or from run 1 for the file's first id (which so covers every run an older file already holds).
// The new id, or an empty one with `error` set. Inside the caller's transaction when it has one.
QString StartFileId(QSqlDatabase& db, const QString& stationId, const QString& home, std::optional<qint64> firstRunNo,
                    QSqlError* error);

}  // namespace records
