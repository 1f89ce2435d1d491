#pragma once
// The command's exit codes, as its --help lists them.
namespace records::cli {

enum Exit : int {
  kExitOk = 0,
  kExitBadArgument = 1,   // an unknown command or option, or a value that is not one
  kExitNoDatabase = 2,    // the file is missing, unreadable or not a records file
  kExitUnreachable = 3,   // the line's server did not answer
  kExitQueryFailed = 4,   // the database answered with an error
};

}  // namespace records::cli
