/*
 * Edits which cycle libraries from the program folder's Cycle directory run at init, at each
 * site's end and at close, plus the option flags kept with them in the cycle ini at m_path. The
 * constructor builds a library list, an init list, one end list per usable site in a tab widget,
 * and a close list, then fills them from the folder and the ini. Insert copies the checked
 * libraries into whichever list an area's buttons resolve to, and Delete, Up and Down edit that
 * list. m_stored keeps every list's entries as they were read, so Save writes an unchanged row's
 * stored text again. Save checks every list before it writes any of them.
 */
#include "CycleManager.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "CCycleGridCtrl.h"
#include "DialogListFont.h"
#include "GridCtrl.h"
#include "ModelSettings.h"
#include "ProgramFolder.h"
#include "SiteNames.h"
#include "Util.h"
#include "port/message_box.h"
#include "port/path.h"
#include "port/text.h"

namespace {

// Option() finds these check boxes by object name among all the dialog's children, so each number
// must stay unique there.
enum : int { kOptionInit = 1123, kOptionEnd = 1121, kOptionClose = 1122, kOptionSendResult = 1150 };
// Object names for Insert, Delete, Up and Down, in that order: AddArea gives ids[i] to
// captions[i].
constexpr int kInitButtons[] = {1179, 1010, 1013, 1014};
constexpr int kEndButtons[] = {1011, 1012, 1017, 1018};
constexpr int kCloseButtons[] = {1015, 1016, 1019, 1020};

std::string CycleFolder() { return port::JoinPath(ProgramFolder::Root(), "Cycle"); }

// "*.dll" matches without regard to case, as the station's file names do.
bool IsDllFile(const std::filesystem::path& path) { return port::EqualsNoCase(path.extension().string(), ".dll"); }

}  // namespace

// Loading comes after every list, tab and option box exists, because LoadCycleList fills the lists
// and Option() looks the boxes up by name.
CycleManager::CycleManager(std::function<bool()> anySiteRunning, QWidget* parent)
    : QDialog(parent), m_anySiteRunning(std::move(anySiteRunning)), m_path(cycleini::CyclePath()) {
  setWindowTitle("Cycle Manager");
  auto* columns = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);

  auto* dllBox = new QGroupBox("Dll List", this);
  auto* dllLayout = new QVBoxLayout(dllBox);
  m_dllList = new CGridCtrl(dllBox);
  m_dllList->setObjectName("1110");
  UseDialogListFont(*m_dllList);
  m_dllList->SetCheckBoxes(true);
  m_dllList->SetFullRowSelect(true);
  m_dllList->SetHeaderSort(1);
  m_dllList->SetHeaderCheckAll(1);
  int column = 0;
  for (const auto& [title, width] : {std::pair{"", 25}, {"Item", 110}, {"Version", 50}, {"File size", 0},
                                     {"Update", 68}, {"DLL Name", 120}, {"Comment", 0}})
    m_dllList->InsertColumn(column++, QString::fromUtf8(title), Qt::AlignLeft, width);
  m_dllList->InitHeaderCheckBox();
  dllLayout->addWidget(m_dllList);
  auto* sendResult = new QCheckBox("Cycle Handler Retrun Option", dllBox);
  sendResult->setObjectName(QString::number(kOptionSendResult));
  dllLayout->addWidget(sendResult);
  left->addWidget(dllBox);

  m_initList = SetUpList(new CGridCtrl(this), "1108");
  // Only a double click on the retry column opens an editor; the other columns are changed only
  // through the buttons and check boxes.
  connect(m_initList, &QTableWidget::cellDoubleClicked, m_initList, [this](int row, int col) {
    if (col == CCycleGridCtrl::kRetryColumn) m_initList->EditSubItem(row, col, 1);
  });
  AddArea(left, "Cycle Init", m_initList, [this] { return m_initList; }, kInitButtons, kOptionInit);

  m_siteTab = new QTabWidget(this);
  m_siteTab->setObjectName("1221");
  // The station says why a stored count is out of range when it starts; here it only shows the sites it runs.
  const int sites = ModelSettings::UsableSiteCount(ModelSettings::ReadSiteCount(-1), nullptr);
  for (int site = 0; site < sites; ++site) {
    // The cast holds because SetUpList returns the pointer it was given, here a CCycleGridCtrl.
    auto* list = static_cast<CCycleGridCtrl*>(SetUpList(new CCycleGridCtrl(m_siteTab), "2569"));
    m_siteTab->addTab(list, QString::fromStdString(SiteNames::ReadSiteName(site)));
    m_endLists.push_back(list);
  }
  // The target is looked up at each click, so the buttons act on the site tab shown then. With no
  // tabs, currentIndex() is -1, EndList returns null and the buttons do nothing.
  AddArea(right, "Cycle End", m_siteTab, [this] { return EndList(m_siteTab->currentIndex()); }, kEndButtons,
          kOptionEnd);
  m_closeList = SetUpList(new CGridCtrl(this), "1111");
  AddArea(right, "Cycle Close", m_closeList, [this] { return m_closeList; }, kCloseButtons, kOptionClose);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* save = buttons->addButton("Save", QDialogButtonBox::AcceptRole);
  save->setObjectName("1");
  QPushButton* close = buttons->addButton("Close", QDialogButtonBox::RejectRole);
  close->setObjectName("2");
  // The dialog closes only when something was written. A refusal or a fault keeps it open with the
  // edits intact.
  connect(save, &QPushButton::clicked, this, [this] {
    if (SaveCycleLists()) accept();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  right->addWidget(buttons);

  ListCycleDlls();
  LoadCycleList(m_initList, "INIT", 'A');
  LoadCycleList(m_closeList, "CLOSE", 'A');
  // Site n uses letter 'A' + n (site 0 → 'A', site 2 → 'C'). SaveCycleLists writes back under the
  // same letters, and init and close always use 'A'.
  for (int site = 0; site < static_cast<int>(m_endLists.size()); ++site)
    LoadCycleList(m_endLists[static_cast<std::size_t>(site)], "END", static_cast<char>('A' + site));
  // These keys are read here and written in SaveCycleLists with the same spelling; both must
  // change together, or the saved flags are lost.
  Option(kOptionInit)->setChecked(ReadIniInt("CYCLE_INIT_DLL", "ShowWIndow", 0, m_path) != 0);
  Option(kOptionEnd)->setChecked(ReadIniInt("CYCLE_END_DLL", "ShowWIndow", 0, m_path) != 0);
  Option(kOptionClose)->setChecked(ReadIniInt("CYCLE_CLOSE_DLL", "ShowWIndow", 0, m_path) != 0);
  Option(kOptionSendResult)->setChecked(ReadIniInt("CYCLE_SEND_RESULT", "check", 0, m_path) != 0);
  resize(980, 640);
}

// Gives every phase list the same four columns. Texts and RowEntry rely on this order: retry in
// column 2, library name in column 3.
CGridCtrl* CycleManager::SetUpList(CGridCtrl* list, const QString& id) {
  list->setObjectName(id);
  UseDialogListFont(*list);
  list->SetCheckBoxes(true);
  list->SetFullRowSelect(true);
  list->SetHeaderCheckAll(1);
  int column = 0;
  for (const auto& [title, width] : {std::pair{"", 25}, {"Item", 110}, {"Retry Count", 76}, {"DLL Name", 130}})
    list->InsertColumn(column++, QString::fromUtf8(title), Qt::AlignLeft, width);
  list->InitHeaderCheckBox();
  return list;
}

// Lays out one phase area. The four buttons are wired through target rather than a fixed list, so
// one area can serve several lists.
void CycleManager::AddArea(QVBoxLayout* layout, const QString& title, QWidget* list,
                           const std::function<CGridCtrl*()>& target, const int (&ids)[4], int optionId) {
  auto* box = new QGroupBox(title, this);
  auto* area = new QVBoxLayout(box);
  area->addWidget(list);
  auto* row = new QHBoxLayout;
  const char* captions[] = {"Insert", "Delete", "Up", "Down"};
  for (int i = 0; i < 4; ++i) {
    auto* button = new QPushButton(captions[i], box);
    button->setObjectName(QString::number(ids[i]));
    row->addWidget(button);
    // target is captured by value, and a null list makes the click do nothing.
    connect(button, &QPushButton::clicked, this, [this, target, i] {
      CGridCtrl* list = target();
      if (list == nullptr) return;
      if (i == 0) InsertCheckedDlls(list);
      if (i == 1) list->DeleteSelectedRow();
      if (i == 2) list->MoveRowUp();
      if (i == 3) list->MoveRowDown();
    });
  }
  auto* option = new QCheckBox("If this fails, the cycle shows", box);
  option->setObjectName(QString::number(optionId));
  row->addWidget(option);
  area->addLayout(row);
  layout->addWidget(box, 1);
}

// Returns null for any index outside the sites that were built, including -1.
CCycleGridCtrl* CycleManager::EndList(int site) const {
  if (site < 0 || site >= static_cast<int>(m_endLists.size())) return nullptr;
  return m_endLists[static_cast<std::size_t>(site)];
}

QCheckBox* CycleManager::Option(int id) const { return findChild<QCheckBox*>(QString::number(id)); }

std::string CycleManager::ItemName(const std::string& dll) const {
  return GetVersionInfoString(port::JoinPath(CycleFolder(), dll), "ItemName");
}

// Rebuilds the library list from the Cycle folder on each call.
void CycleManager::ListCycleDlls() {
  m_dllList->DeleteAllItems();
  std::error_code error;
  // The error_code overload keeps a missing or unreadable folder from throwing; the list is then
  // left empty.
  for (const auto& entry : std::filesystem::directory_iterator(CycleFolder(), error)) {
    if (!IsDllFile(entry.path())) continue;
    const std::string file = entry.path().string();
    const std::string item = GetVersionInfoString(file, "ItemName");
    // A file that returns this text for ItemName is not listed.
    if (item == "(null)") continue;
    const QFileInfo info(QString::fromStdString(file));
    const int row = m_dllList->InsertItem(m_dllList->GetItemCount(), QString());
    m_dllList->SetItemText(row, 1, QString::fromStdString(item));
    m_dllList->SetItemText(row, 2, QString::fromStdString(GetVersionInfoString(file, "ProductVersion")));
    // Rounded up to whole kilobytes: 1025 bytes gives (1025 + 1023) / 1024 = 2, shown as "2KB"; an
    // empty file shows "0KB".
    m_dllList->SetItemText(row, 3, QString::number((info.size() + 1023) / 1024) + "KB");
    m_dllList->SetItemText(row, 4, info.lastModified().toString("yyyy-MM-dd"));
    m_dllList->SetItemText(row, 5, QString::fromStdString(entry.path().filename().string()));
    m_dllList->SetItemText(row, 6, QString::fromStdString(GetVersionInfoString(file, "FileDescription")));
  }
}

// Remembers what was read for this list in m_stored, which Texts compares against when saving.
void CycleManager::LoadCycleList(CGridCtrl* list, const std::string& phase, char siteLetter) {
  const std::vector<StoredCycleEntry>& stored = m_stored[list] =
      cycleini::ReadStoredEntries(m_path, cycleini::SectionOf(phase, siteLetter));
  list->DeleteAllItems();
  for (std::size_t n = 0; n < stored.size(); ++n) {
    const CycleEntry& entry = stored[n].entry;
    const int row = list->InsertItem(list->GetItemCount(), QString());
    // Each loaded row carries its 1-based position in the stored entries. It stays with the row
    // when the row moves, so Texts can find the entry that row came from.
    list->SetItemData(row, static_cast<qintptr>(n + 1));
    list->SetCheck(row, entry.checked);
    list->SetItemText(row, 1, QString::fromStdString(ItemName(entry.dll)));
    list->SetItemText(row, 2, QString::fromStdString(entry.retry));
    list->SetItemText(row, 3, QString::fromStdString(entry.dll));
  }
}

// A checked library that the target already holds under the same name, ignoring case, is skipped.
// For example, "Cal.dll" is not added again next to "CAL.DLL". New rows start unchecked with retry
// "1" and carry no stored number, so they are saved as new entries.
void CycleManager::InsertCheckedDlls(CGridCtrl* target) {
  for (int row = 0; row < m_dllList->GetItemCount(); ++row) {
    if (!m_dllList->GetCheck(row)) continue;
    const QString dll = m_dllList->GetItemText(row, 5);
    bool present = false;
    for (int at = 0; at < target->GetItemCount() && !present; ++at)
      present = target->GetItemText(at, 3).compare(dll, Qt::CaseInsensitive) == 0;
    if (present) continue;
    const int added = target->InsertItem(target->GetItemCount(), QString());
    target->SetCheck(added, false);
    target->SetItemText(added, 1, m_dllList->GetItemText(row, 1));
    target->SetItemText(added, 2, "1");
    target->SetItemText(added, 3, dll);
  }
}

// Builds the entry from the row's library name, check state and retry text, in CycleEntry's field
// order.
CycleEntry CycleManager::RowEntry(const CGridCtrl* list, int row) {
  return {list->GetItemText(row, 3).toStdString(), list->GetCheck(row), list->GetItemText(row, 2).toStdString()};
}

// Makes one text per row, in the list's current order. A row still equal to the entry it was
// loaded as keeps its stored text. Any other row is checked by WriteFault, and its fault, if any,
// goes into faults.
std::vector<std::optional<std::string>> CycleManager::Texts(const CGridCtrl* list, const QString& area,
                                                            std::vector<std::string>& faults) const {
  const auto found = m_stored.find(list);
  std::vector<std::optional<std::string>> texts;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    const CycleEntry entry = RowEntry(list, row);
    const auto number = static_cast<std::size_t>(list->GetItemData(row));
    if (found != m_stored.end() && number >= 1 && number <= found->second.size()) {
      const StoredCycleEntry& stored = found->second[number - 1];
      if (entry == stored.entry) {
        // A missing entry keeps its place without a key; moved, it is written as it reads.
        const bool inPlace = number - 1 == static_cast<std::size_t>(row);
        // For example, a row loaded third with no stored text: at row 2 it stays without a key,
        // but moved to row 0 it is written as "0".
        texts.push_back(stored.text || inPlace ? stored.text : std::optional<std::string>("0"));
        continue;
      }
    }
    // Faults are numbered for the user from 1, for example "Cycle Init, row 3: …".
    if (const std::string fault = cycleini::WriteFault(entry); !fault.empty())
      faults.push_back(port::Format("%s, row %d: %s", area.toUtf8().constData(), row + 1, fault.c_str()));
    texts.emplace_back(cycleini::EntryText(entry));
  }
  return texts;
}

bool CycleManager::SaveCycleLists() {
  // While any site runs, nothing is saved, silently, and the dialog stays open.
  if (m_anySiteRunning && m_anySiteRunning()) return false;
  std::vector<std::string> faults;
  const auto initTexts = Texts(m_initList, "Cycle Init", faults);
  std::vector<std::vector<std::optional<std::string>>> endTexts;
  for (int site = 0; site < static_cast<int>(m_endLists.size()); ++site)
    endTexts.push_back(
        Texts(m_endLists[static_cast<std::size_t>(site)], "Cycle End " + m_siteTab->tabText(site), faults));
  const auto closeTexts = Texts(m_closeList, "Cycle Close", faults);
  // Every list is checked before anything is written, so one fault in any list leaves the whole
  // file and all option flags as they were.
  if (!faults.empty()) {
    std::string message = "Cycle.ini is not saved:";
    for (const std::string& fault : faults) message += "\n" + fault;
    port::MessageBox(message);
    return false;
  }
  cycleini::SaveCycleTexts(m_path, cycleini::SectionOf("INIT", 'A'), initTexts);
  for (int site = 0; site < static_cast<int>(m_endLists.size()); ++site)
    cycleini::SaveCycleTexts(m_path, cycleini::SectionOf("END", static_cast<char>('A' + site)),
                             endTexts[static_cast<std::size_t>(site)]);
  cycleini::SaveCycleTexts(m_path, cycleini::SectionOf("CLOSE", 'A'), closeTexts);
  WriteIniInt("CYCLE_INIT_DLL", "ShowWIndow", Option(kOptionInit)->isChecked() ? 1 : 0, m_path);
  WriteIniInt("CYCLE_END_DLL", "ShowWIndow", Option(kOptionEnd)->isChecked() ? 1 : 0, m_path);
  WriteIniInt("CYCLE_CLOSE_DLL", "ShowWIndow", Option(kOptionClose)->isChecked() ? 1 : 0, m_path);
  WriteIniInt("CYCLE_SEND_RESULT", "check", Option(kOptionSendResult)->isChecked() ? 1 : 0, m_path);
  return true;
}
