/*
 * Tracks which lot each site's records belong to: a running lot counter, each site's lot number
 * and in-run flag, and the saved endings of lots that some site still holds. Change advances the
 * counter, moves the station's error list into the ended lot's ending, and moves idle sites on at
 * once; EndRun moves on a site whose run spanned a change, through Leave. CountErrors sends rows
 * to a held lot's saved list, or else to the live one. Public methods take m_lock; Leave and
 * ForgetIfLeft expect it already held.
 */
#include "SiteLots.h"

#include <algorithm>

// A negative count gives no sites, so every site index fails Valid.
SiteLots::SiteLots(int sites, ErrorList& errors, Hooks hooks)
    : m_errors(errors), m_hooks(std::move(hooks)), m_sites(static_cast<std::size_t>(std::max(sites, 0))) {}

// The files of the lot that ends are closed before the new lot is stored: a site whose file is missing gets it
// under the old lot's name, not the new one's.
void SiteLots::Change(const std::function<void()>& store, bool summaries) {
  const std::lock_guard lock(m_lock);
  // Sites start at lot 0: the first change ends lot 0 and makes the station's lot 1.
  const std::uint64_t ended = m_lot++;
  // A std::map reference stays valid while other keys change; it is used only before ForgetIfLeft
  // may erase it.
  const Ending& ending = m_endings[ended] = Ending{summaries, m_errors.Rows()};
  m_errors.Reset();
  std::vector<int> idle;
  for (int site = 0; site < static_cast<int>(m_sites.size()); ++site)
    if (!m_sites[static_cast<std::size_t>(site)].inRun) idle.push_back(site);
  for (const int site : idle) m_hooks.close(site, ending);
  store();
  for (const int site : idle) {
    m_sites[static_cast<std::size_t>(site)].lot = m_lot;
    m_hooks.open(site);
  }
  // With every site idle, none holds the ended lot any more, so its ending is dropped here.
  ForgetIfLeft(ended);
}

void SiteLots::BeginRun(int site) {
  if (!Valid(site)) return;
  const std::lock_guard lock(m_lock);
  m_sites[static_cast<std::size_t>(site)].inRun = true;
  m_hooks.open(site);
}

void SiteLots::EndRun(int site) {
  if (!Valid(site)) return;
  const std::lock_guard lock(m_lock);
  Site& state = m_sites[static_cast<std::size_t>(site)];
  state.inRun = false;
  // A site that was idle at a change already holds m_lot; only a run that spanned a change leaves
  // here.
  if (state.lot != m_lot) Leave(site);
}

bool SiteLots::CountErrors(int site, const std::vector<ItemRow>& rows, const std::string& key) {
  const std::lock_guard lock(m_lock);
  // An invalid site, or one on the station's lot (which has no ending), counts into the live list.
  const auto ending = Valid(site) ? m_endings.find(m_sites[static_cast<std::size_t>(site)].lot) : m_endings.end();
  if (ending == m_endings.end()) return m_errors.Update(rows, key);
  ErrorList::Count(ending->second.errors, rows, key);
  return false;
}

void SiteLots::Open(int site) {
  if (!Valid(site)) return;
  const std::lock_guard lock(m_lock);
  if (!m_sites[static_cast<std::size_t>(site)].inRun) m_hooks.open(site);
}

void SiteLots::Leave(int site) {
  Site& state = m_sites[static_cast<std::size_t>(site)];
  const std::uint64_t left = state.lot;
  m_hooks.close(site, m_endings.at(left));
  state.lot = m_lot;
  m_hooks.open(site);
  // The last site to leave a lot drops its ending.
  ForgetIfLeft(left);
}

void SiteLots::ForgetIfLeft(std::uint64_t lot) {
  if (std::none_of(m_sites.begin(), m_sites.end(), [lot](const Site& site) { return site.lot == lot; }))
    m_endings.erase(lot);
}
