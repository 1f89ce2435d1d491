#pragma once
// Exports of the hardware library outside its function table, found by name: a site's test holds its board
// for the whole run, so that the setup dialog never drives the board meanwhile. AcquireBoard waits up to
// waitMs while the dialog holds the board and says whether the site has it; ReleaseBoard gives a held board
// back.
namespace hwtable {

// What AcquireBoard answers.
enum AcquireResult : int {
  kAcquireNoBoard = -1,  // no board of the station answers to that index: never opened, or none at all
  kAcquireDialogHolds = 0,  // the setup dialog still holds the board after the wait
  kAcquireTaken = 1,
};

using AcquireBoard_Fn = int (*)(int board, int site, int waitMs);
using ReleaseBoard_Fn = void (*)(int board);

}  // namespace hwtable
