/*
 * Holds the station's menus as tables and derives the rights lists from them. Commands reduces a
 * popup's items to those that hold a position in the group's ';'-flag list. OwnRightsCommands
 * collects the main-menu items that carry a key of their own instead. A popup's item order is its
 * flag order, so inserting or moving a command shifts every later flag of the keys already stored.
 */
#include "MenuTable.h"

std::vector<MenuCommand> MenuPopup::Commands() const {
  std::vector<MenuCommand> commands;
  // Separators (id 0) and own-key commands are dropped, so View's five items give two commands:
  // Image Fit and Show ListBox.
  for (const MenuCommand& item : items)
    if (item.id != 0 && item.ownRightsKey == nullptr) commands.push_back(item);
  return commands;
}

namespace menu_table {
namespace {

// A value-initialised MenuCommand: id 0, empty text, no operator default and no own key, which
// Commands skips.
constexpr MenuCommand kSeparator{};

}  // namespace

const std::vector<MenuPopup>& MainMenu() {
  // Function-local static, built on the first call and then returned by reference for the
  // program's life.
  static const std::vector<MenuPopup> menu = {
      {"File", "File", {{kLogin, "Login", true}, {kConfig, "Config"}, kSeparator, {kDcSave, "DC Save", true}}},
      {"Base Spec",
       "BaseSpec",
       {{kHardware, "Hardware"}, {kSoftware, "Software"}, {kProtocol, "Protocol"}, {kPfMemory, "PF Memory"},
        {kMes, "MES"}}},
      {"Item Manager",
       "ItemManager",
       {{kUiManager, "UI_MANAGER"}, kSeparator, {kDllManager, "Dll Manager"}, {kItemSpec, "Item Spec"}, kSeparator,
        {kCycleManager, "Cycle Manager"}, {kCycleSpec, "Cycle Spec"}, kSeparator, {kTestLogInfo, "Test Log Info"},
        kSeparator, {kErrorCodeEdit, "Error Code Edit"}}},
      {"View",
       "View",
       {{kImageFit, "Image Fit"}, kSeparator, {kShowListBox, "Show ListBox"}, kSeparator, {kYield, "Yield", false, "Yield"}}},
      {"Test Option", "TestOption", {{kCommunication, "Communication"}, kSeparator, {kTestMode, "Test Mode"}}},
      {"Folder Open",
       "FolderOpen",
       {{kFolderRoot, "Root"}, {kFolderConfig, "Config"}, {kFolderRef, "Ref"}, {kFolderModel, "Model"},
        {kFolderCycle, "Cycle"}, {kFolderDll, "Dll"}, {kFolderLog, "Log"}}},
      {"Cmd",
       "Cmd",
       {{kNotePad, "NotePad"}, {kCalc, "Calc"}, {kPbrush, "Pbrush"}, {kRegedit, "Regedit"}, {kControl, "Control"},
        {kCmd, "Cmd "}, {kDevmgmt, "Devmgmt"}, {kExplorer, "Explorer"}, {kOsk, "Osk"}}},
      {"User Spec", "UserSpec", {{kUserSpec, "User Spec"}}},
      {"About", "About", {{kAbout, "Tarvesta System Information"}, {kPlatformLog, "QRV Platform Log"}}},
  };
  return menu;
}

// Scans only MainMenu; the panel and item-list tables shown carry no own keys.
std::vector<MenuCommand> OwnRightsCommands() {
  std::vector<MenuCommand> commands;
  for (const MenuPopup& popup : MainMenu())
    for (const MenuCommand& item : popup.items)
      if (item.ownRightsKey != nullptr) commands.push_back(item);
  return commands;
}

const std::vector<MenuPopup>& PanelMenu() {
  static const std::vector<MenuPopup> menu = {
      {"UI Manager", "UiMnanager", {{kControllerSetting, "Controller Setting"}}},
      {"Setting", "Setting", {{kLotNumber, "Lot Number"}}},
      {"Library",
       "Library",
       {{kFreeLibrary, "Free Library"}, {kLoadLibrary, "Load Library"}, {kCurrentLibrary, "Current Library"}}},
  };
  return menu;
}

const MenuPopup& ItemListMenu() {
  static const MenuPopup menu = {
      "DLL_List_RclickMenu",
      "Site",
      {{kSpec, "Spec"}, {kBeforeImage, "Before Image"}, {kSiteTest, "Site Test"}, {kSitePlay, "Site Play"}}};
  return menu;
}

}  // namespace menu_table
