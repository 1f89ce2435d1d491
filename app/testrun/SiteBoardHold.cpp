/*
 * Takes the site's board through the hardware library for the hold's lifetime, and the destructor
 * gives it back only when the take succeeded.
 */
#include "SiteBoardHold.h"

#include "HardwareBoardLease.h"
#include "QRV_PlatformMemory.h"
#include "port/module.h"

SiteBoardHold::SiteBoardHold(const CQRV_LoadMemory& record, int board, int site, int waitMs) : m_nBoard(board) {
  const auto acquire = port::FindFunction<hwtable::AcquireBoard_Fn>(record.m_hHardware, "AcquireBoard");
  const auto release = port::FindFunction<hwtable::ReleaseBoard_Fn>(record.m_hHardware, "ReleaseBoard");
  // Without both exports the outcome stays Held and nothing is released.
  if (acquire == nullptr || release == nullptr) return;
  switch (acquire(board, site, waitMs)) {
    case hwtable::kAcquireTaken:
      m_release = release;
      return;
    case hwtable::kAcquireNoBoard:
      m_outcome = Outcome::NoBoard;
      return;
    // Any other AcquireBoard code counts as the dialog holding the board.
    default:
      m_outcome = Outcome::DialogHolds;
      return;
  }
}

SiteBoardHold::~SiteBoardHold() {
  if (m_release != nullptr) m_release(m_nBoard);
}
