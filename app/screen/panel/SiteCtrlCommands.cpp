// The site item list's mouse commands: the single-item test of a double-clicked row, the cycle grid's
// settings shortcut and the right-click menu.
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include "ErrorCodeTable.h"
#include "MenuRights.h"
#include "PlatformLoadlibrary.h"
#include "QRV_PlatformMemory.h"
#include "SiteCtrl.h"
#include "TestThread.h"
#include "Util.h"
#include "port/text.h"

void CSiteCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  CGridCtrl::mouseDoubleClickEvent(event);
  // rowAt gives -1 below the last row, which OnDoubleClick rejects.
  OnDoubleClick(rowAt(event->position().toPoint().y()));
}

void CSiteCtrl::OnDoubleClick(int row) {
  if (!m_links.record || LoginLevel() == 0 || row < 0 || row >= rowCount()) return;
  m_clickedRow = row;
  // In colour mode 1 a double-click only shows the spec of the row's column-2 library, at site 0,
  // and never starts a test.
  if (m_siteColorMode == 1) {
    if (m_links.items && m_links.itemsLoaded && m_links.itemsLoaded()) {
      const std::string dll = GetItemText(row, 2).toStdString();
      if (m_links.items->Status(dll) == kItemLoaded) m_links.items->ShowSpec(dll, 0);
    }
    return;
  }
  // exchange(true) admits only one single-item test at a time; a double-click while one runs is
  // dropped until the worker clears the flag.
  if (!m_links.thread || !m_model || m_singleItemRunning.exchange(true)) return;
  // The previous worker has already cleared its flag, so this join returns quickly; assigning over
  // a joinable std::thread would terminate the program.
  if (m_singleItemWorker.joinable()) m_singleItemWorker.join();
  m_singleItemWorker = std::thread(&CSiteCtrl::SingleItemTestThread, this, row);
}

void CSiteCtrl::JoinSingleItem() {
  if (m_singleItemWorker.joinable()) m_singleItemWorker.join();
}

void CSiteCtrl::SingleItemTestThread(int row) {
  CTestThread& thread = *m_links.thread;
  // When the test thread refuses, nothing runs, but the running flag is still cleared below.
  if (thread.TryBeginSingleItem()) {
    const std::string dll = m_model->Row(row).dllName;
    // A library that loaded without all its entry points still runs, and fails with its status.
    if (m_links.items && m_links.items->Status(dll) != kItemNotLoaded) {
      m_model->SetCurrentRow(row);
      m_model->SetRowResult(row, kRowTesting, "", "");
      // An engineer's look at one item: no stop cuts it, the station's close does.
      const StepOutcome step = thread.RunSingleItem(dll);
      // A cut step is marked failed, with no code and no message.
      if (step.cut) {
        m_model->SetRowResult(row, kRowFail, "", "");
      } else {
        // Without an error-code path link, the table is given a path function that returns an
        // empty string.
        const ErrorCodeTable errorCodes(m_links.errorCodePath ? m_links.errorCodePath
                                                              : [] { return std::string(); });
        const std::string message = errorCodes.GetErrorCodeText(dll, step.result);
        // A result of 0 passes and any other value fails; the code is shown in decimal.
        m_model->SetRowResult(row, step.result != 0 ? kRowFail : kRowPass, port::Format("%d", step.result), message);
        m_model->SetLabel(message);
      }
    }
    // EndSingleItem pairs only with a successful TryBeginSingleItem.
    thread.EndSingleItem();
  }
  m_singleItemRunning.store(false);
}

std::array<bool, 4> CSiteCtrl::ReadMenuRights(unsigned loginLevel) {
  // With no prefix for the level, all four entries stay enabled; read flags overwrite them in the
  // order of CreateItemMenu's commands.
  std::array<bool, 4> rights{true, true, true, true};
  const char* prefix = menu_rights::PrefixOfLevel(loginLevel);
  if (prefix == nullptr) return rights;
  const std::vector<bool> flags = menu_rights::Read(prefix, menu_table::ItemListMenu());
  std::copy(flags.begin(), flags.end(), rights.begin());
  return rights;
}

std::unique_ptr<QMenu> CSiteCtrl::CreateItemMenu() {
  // Owned by the caller alone: a Qt parent would delete it a second time with the list.
  auto menu = std::make_unique<QMenu>(QStringLiteral("DLL_List_RclickMenu"));
  const std::array<bool, 4> rights = ReadMenuRights(LoginLevel());
  // This order must match the index order of the rights array.
  const std::pair<const char*, void (CSiteCtrl::*)()> commands[] = {
      {"Spec", &CSiteCtrl::OnSpec},
      {"Before Image", &CSiteCtrl::OnBeforeImage},
      {"Site Test", &CSiteCtrl::OnSiteTest},
      {"Site Play", &CSiteCtrl::OnSitePlay}};
  for (int i = 0; i < 4; ++i) {
    QAction* action = menu->addAction(QString::fromLatin1(commands[i].first), this, commands[i].second);
    action->setEnabled(rights[i]);
  }
  return menu;
}

unsigned CSiteCtrl::LoginLevel() const {
  // A login-level link takes precedence over the record; without either, level 0 blocks
  // double-click tests.
  if (m_links.loginLevel) return m_links.loginLevel();
  return m_links.record ? m_links.record->GetLoginLevel() : 0;
}

void CSiteCtrl::contextMenuEvent(QContextMenuEvent* event) {
  if (m_siteColorMode != 0) return;
  // The temporary menu is destroyed once exec returns.
  CreateItemMenu()->exec(event->globalPos());
}

std::string CSiteCtrl::SelectedDll() const { return GetItemText(GetSelectionMark(), kColDll).toStdString(); }

void CSiteCtrl::OnSpec() {
  const std::string dll = SelectedDll();
  // Unlike the double-click path, this shows the spec for this list's own site.
  if (!dll.empty() && m_links.items && m_links.items->Status(dll) == kItemLoaded) m_links.items->ShowSpec(dll, m_site);
}

void CSiteCtrl::OnBeforeImage() {
  if (m_links.showCapturedImage) m_links.showCapturedImage(GetItemText(GetSelectionMark(), kColItem).toStdString());
}

void CSiteCtrl::OnSiteTest() {
  if (m_links.thread) m_links.thread->Start();
}

void CSiteCtrl::OnSitePlay() {
  const CQRV_LoadMemory* record = m_links.record;
  if (!record || !m_links.thread || !record->OnPlay) return;
  // Play runs only for hardware types 1 and 4; any other type does nothing.
  if (record->HardwareType == 1 || record->HardwareType == 4) record->OnPlay(m_links.thread->Usb(), m_site);
}
