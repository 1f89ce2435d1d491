#pragma once
// What the engineer sees of the link to the line's database: a copy taken under the forwarder's lock.
#include <QString>

namespace records {

struct LineState {
  bool connected = false;     // the server answered and its schema is at this build's version
  qint64 waiting = 0;         // committed runs of the station's file not yet on the server, counted as they wait
  QString lastError;          // empty while the link works
  qint64 errorSinceUtcMs = 0; // when the current outage began; 0 while the link works
  // The server takes statements and leaves them unanswered (a lock held there, an overload): set once one
  // waits past a moment, and kept through the retries of a statement given up for want of an answer.
  bool waitingForServer = false;
  // The server takes the station's statements and refuses its runs for want of a right: a machine name the line's
  // owner has not given the station's user, or a grant missing; lastError says which.
  bool refused = false;
  // What the line says of the station's runs while it sends: its station id has runs of more than one machine name
  // there (a PC cloned from a station, or a machine renamed). Empty when the last batch found none.
  QString notice{};
};

// How much the forwarder has offered the server, and how much of that was new there.
struct LineCounters {
  qint64 offered = 0;   // runs sent in committed batches
  qint64 inserted = 0;  // of those, runs the server did not have yet
  qint64 failures = 0;  // attempts that failed (each outage retries until the server answers)
  // New file ids the station took because the line held one of its run numbers with other content (a file put
  // back from a backup, a cloned PC) or its file id was another database user's; each is said in the log.
  qint64 fileIdsTaken = 0;
  // The numbers of another station's runs and lost runs, and its runs without record, that a copy of its folder
  // holds, left for that station to send.
  qint64 passedOver = 0;
  qint64 unrecordedOffered = 0;  // runs without record sent in committed batches
};

}  // namespace records
