#pragma once
// The command's exit codes, as its --help lists them.
namespace records::cli {

enum Exit : int {
  kExitOk = 0,
  kExitBadArgument = 1,   // an unknown command or option, or a value that is not one
  kExitNoDatabase = 2,    // the file is missing, unreadable or not a records file (nor the line's database one)
  kExitUnreachable = 3,   // the line's server did not answer
  kExitQueryFailed = 4,   // the database answered with an error
  kExitTooNew = 5,        // the records are of a newer schema version than this program reads
  kExitNotWritten = 6,    // the answer could not be written to its file
};

}  // namespace records::cli
