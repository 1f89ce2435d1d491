// The simulated-module test item: runs one camera module through its board on every start of a site and
// shows its last frame in the site's view. Every site tests the module on its own channel of the board the station
// gives it, so all sites run at once.
#include <memory>
#include <mutex>
#include <optional>

#include "ModuleSettings.h"
#include "ModuleTest.h"
#include "QRV_InterFace_SW.h"
#include "QRV_ItemContract.h"
#include "QRV_PlatformMemory.h"
#include "ResultCodes.h"

namespace {

struct ItemState {
  std::mutex lock;
  module_item::Platform platform;
  std::optional<module_item::ModuleSettings> settings;
};

ItemState& State() {
  static ItemState state;
  return state;
}

bool PlatformComplete(const module_item::Platform& p) {
  return p.binder != nullptr && p.hardware != nullptr && p.record != nullptr;
}

}  // namespace

QRV_ITEM_EXPORT void Item_OnCreate(CInterFace_SW* binder, HardwareFunctionTable* hardware, ProtocolFunctionTable*,
                                   CQRV_LoadMemory* record) {
  ItemState& state = State();
  std::lock_guard lock(state.lock);
  state.platform = {binder, hardware, record};
  state.settings.reset();
  if (record != nullptr) state.settings = module_item::ReadModuleSettings(*record);
}

QRV_ITEM_EXPORT void Item_OnDelete() {
  ItemState& state = State();
  std::lock_guard lock(state.lock);
  state.platform = {};
  state.settings.reset();
}

QRV_ITEM_EXPORT int OnSpecDlg(int) { return 1; }

// The station holds the board it passes for the whole run; a board the item chose itself could be another
// site's, or one the station never opened.
QRV_ITEM_EXPORT int OnTest(int board, int site, int, int) {
  ItemState& state = State();
  module_item::Platform platform;
  const module_item::ModuleSettings* settings = nullptr;
  {
    std::lock_guard lock(state.lock);
    platform = state.platform;
    if (state.settings) settings = &*state.settings;
  }
  if (!PlatformComplete(platform) || settings == nullptr || site < 0 || site >= module_item::kSites || board < 0)
    return module_item::kNoPlatform;
  return module_item::ModuleTest(platform, *settings, board, site).Run();
}

// The entry points keep the types the host binds them with.
namespace {
[[maybe_unused]] constexpr Item_OnCreate_Fn kOnCreateChecked = &Item_OnCreate;
[[maybe_unused]] constexpr Item_OnDelete_Fn kOnDeleteChecked = &Item_OnDelete;
[[maybe_unused]] constexpr ItemOnSpecDlg_Fn kOnSpecDlgChecked = &OnSpecDlg;
[[maybe_unused]] constexpr OnTest_Fn kOnTestChecked = &OnTest;
}  // namespace
