// A test item for the result-code end-to-end test. On site 0 it fails with code 1 in the lot's first module
// and with code 2 in the next; on site 4 it stops every site in the first module (as the Stop button does) and
// passes in the next. The site's lot count before the test is the module's number in the lot.
#include <atomic>

#include "QRV_ItemContract.h"
#include "QRV_PlatformMemory.h"

namespace {

std::atomic<CQRV_LoadMemory*> g_record{nullptr};

}  // namespace

QRV_ITEM_EXPORT void Item_OnCreate(CInterFace_SW*, HardwareFunctionTable*, ProtocolFunctionTable*,
                                   CQRV_LoadMemory* record) {
  g_record.store(record);
}
QRV_ITEM_EXPORT void Item_OnDelete() { g_record.store(nullptr); }
QRV_ITEM_EXPORT int OnSpecDlg(int) { return 1; }

QRV_ITEM_EXPORT int OnTest(int, int site, int lotTotal, int) {
  if (site == 0) return lotTotal == 0 ? 1 : 2;
  CQRV_LoadMemory* record = g_record.load();
  if (lotTotal == 0 && record != nullptr) record->SetStopButtonFlag(1);
  return 0;
}
