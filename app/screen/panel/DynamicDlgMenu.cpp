// The site panel's menu bar, the menu rights of both menu bars, the login and the test modes.
#include <QAction>
#include <QVBoxLayout>

#include "CommandMenuBar.h"
#include "ControllerIni.h"
#include "DynamicDlg.h"
#include "IntegratedLog.h"
#include "LoginDlg.h"
#include "MenuRights.h"
#include "PfMemoryDlg.h"
#include "TestModeDlg.h"
#include "port/text.h"

namespace {

// Hiding and showing again brings back a window that is already visible but buried or minimised;
// raise and activate then put it in front with focus.
void Raise(QWidget* window) {
  window->hide();
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

void DynamicDlg::CreateMenuBar() {
  using namespace menu_table;
  m_menuBar = new CommandMenuBar(PanelMenu(), this);
  auto* layout = new QVBoxLayout(this);
  // The menu bar lies over the whole width at the very top, above the client area.
  setAttribute(Qt::WA_LayoutOnEntireRect);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(m_menuBar);
  // The layout's rectangles are the client area's, below the menu bar.
  setContentsMargins(0, m_menuBar->sizeHint().height(), 0, 0);
  // Handlers are bound by command id from the panel menu table.
  m_menuBar->SetHandler(kControllerSetting, [this] { OpenControllerSetting(); });
  m_menuBar->SetHandler(kLotNumber, [this] { OnMenuLotNumber(); });
  m_menuBar->SetHandler(kFreeLibrary, [this] { FreeLibrary(); });
  m_menuBar->SetHandler(kLoadLibrary, [this] { LoadLibrary(); });
  m_menuBar->SetHandler(kCurrentLibrary, [this] { OpenCurrentLibrary(); });
}

// Stored levels of 10 and above are reduced by 10: 12 gives 2, while 3 stays 3.
int DynamicDlg::LoginLevel() const {
  const std::uint32_t level = m_nLoginLevel.load();
  return static_cast<int>(level >= 10 ? level - 10 : level);
}

void DynamicDlg::ApplyMenuRights() {
  const char* prefix = menu_rights::Prefix(m_bLoggedIn.load(), m_nLoginLevel.load());
  // An unknown login state yields no prefix, and every menu keeps its current rights.
  if (prefix == nullptr) return;
  CommandMenuBar* mainMenu =
      parentWidget() != nullptr ? parentWidget()->findChild<CommandMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  for (const MenuPopup& group : menu_table::MainMenu()) {
    const std::vector<bool> flags = menu_rights::Read(prefix, group);
    if (mainMenu != nullptr) mainMenu->SetRights(group, flags);
  }
  // Per-command rights come after the group rights, so they decide the final enabled state of
  // those actions.
  ApplyOwnRights();
  for (const MenuPopup& group : menu_table::PanelMenu()) m_menuBar->SetRights(group, menu_rights::Read(prefix, group));
}

void DynamicDlg::ApplyOwnRights() {
  const char* prefix = menu_rights::Prefix(m_bLoggedIn.load(), m_nLoginLevel.load());
  CommandMenuBar* mainMenu =
      parentWidget() != nullptr ? parentWidget()->findChild<CommandMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (prefix == nullptr || mainMenu == nullptr) return;
  for (const MenuCommand& command : menu_table::OwnRightsCommands())
    if (QAction* action = mainMenu->Action(command.id)) action->setEnabled(menu_rights::ReadOwn(prefix, command));
}

void DynamicDlg::LoginAndApplyRights() {
  LoginDlg dialog(m_bLoggedIn.load(), static_cast<int>(m_nLoginLevel.load()), [this] { return IsAnySiteRunning() != 0; },
                  parentWidget() != nullptr ? parentWidget() : this);
  // The dialog's return value is ignored: its login flag and level are stored, and rights
  // reapplied, however it closes.
  dialog.exec();
  m_bLoggedIn.store(dialog.GetLoginFlag());
  m_nLoginLevel.store(static_cast<std::uint32_t>(dialog.GetUserLevel()));
  ApplyMenuRights();
}

void DynamicDlg::RunTestModeDialog() {
  TestModeDlg::Station station{this, "Ref/" + GetModelName() + "/TestMode.ini", [this] { return IsAnySiteRunning() != 0; }};
  TestModeDlg dialog(m_nRepeatMode.load(), static_cast<int>(m_nRepeatCount.load()), GetSimulationPath(), std::move(station),
                     parentWidget() != nullptr ? parentWidget() : this);
  // Only an accepted dialog changes the repeat, override and simulation settings.
  if (dialog.exec() != QDialog::Accepted) return;
  SetRepeatRun(dialog.m_nMode, static_cast<unsigned>(dialog.m_nCount));
  m_nOverrideMode.store(static_cast<std::uint32_t>(dialog.m_nOverrideMode));
  m_nSimulationMode.store(static_cast<std::uint32_t>(dialog.m_nSimulationMode));
  port::CopyText(m_szSimulationPath, dialog.m_strSimulationPath);
}

void DynamicDlg::ShowListLogWindow() {
  if (m_pIntegratedLog == nullptr) return;
  if (m_pIntegratedLog->GetLogMove() == 0) {
    const QrvRect r = ControllerIni::ReadRect("USER_INTERFACE", "LISTLOG_SIZE");
    // The stored rectangle is used only while the window has not been moved, and only with a
    // non-negative origin and positive size. For example, left 10 and right 410 give a width of
    // 400.
    if (r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top)
      m_pIntegratedLog->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  Raise(m_pIntegratedLog);
}

void DynamicDlg::ShowPfMemory() {
  // Created once and refilled on each show.
  if (m_pPfMemoryDlg == nullptr) m_pPfMemoryDlg = new CPfMemoryDlg(this, this);
  m_pPfMemoryDlg->FillList();
  Raise(m_pPfMemoryDlg);
}

CPfMemoryDlg* DynamicDlg::PfMemoryWindow() const { return m_pPfMemoryDlg.data(); }
