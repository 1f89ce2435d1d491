#pragma once
// A site's run is marked just before its result goes to the handler, in a small file of the site's own beside the
// model's counts (<model folder>/RunTold_<site>.json), and the mark leaves once the run's count is stored. A
// station that ends between the two (a kill, a power cut) leaves the mark, and the next start counts the run by it.
// The mark is on the disk, with its folder's entry, before the result goes: the handler bins the module by that
// result at once. One file a site, so sites ending together share no file and no lock, and the hot path writes a
// few bytes rather than the model's whole Config.ini.
// A mark names the place it was written (records::FileHome): a copied station folder or a model folder copied
// from another carries the file, and a start there leaves it to the station that wrote it.
#include <QString>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "QRV_Types.h"

struct ToldRun {
  std::int64_t startUtcMs = 0;  // names the run with its site, as its record does
  bool pass = false;            // decides its count
};

class ToldMarks {
 public:
  // What a start finds of a site's mark.
  struct Found {
    enum class Kind { None, Here, Elsewhere, Unread };
    Kind kind = Kind::None;
    ToldRun run;
    std::string detail;  // Elsewhere: the place the mark names; Unread: what is wrong with it
  };

  static std::string PathOf(const std::string& folder, int site);

  // Marks the site's run in the folder, on the disk when it returns; false, with the reason, when it is not.
  bool Mark(const std::string& folder, int site, const ToldRun& run, std::string* error);
  // The site's mark leaves when it is still the one of the run started at `startUtcMs`: a store that counted an
  // earlier run leaves the mark of the run under way alone.
  void Unmark(int site, std::int64_t startUtcMs);
  Found Read(const std::string& folder, int site);
  // The mark a start found and counted leaves as a run's own does, once the count is stored.
  void Keep(const std::string& folder, int site, std::int64_t startUtcMs);
  void Remove(const std::string& folder, int site);
  // Whether the folder takes a mark now: a file written and removed again.
  bool FolderTakesWrites(const std::string& folder);

 private:
  struct Site {
    std::mutex lock;
    std::string path;             // the file of the mark below
    std::int64_t startUtcMs = 0;  // the run marked there; 0: none
  };
  // The folder's place, read once a folder: it is on the hot path.
  QString HomeOf(const std::string& folder);

  std::array<Site, kMaxSites> m_sites;
  std::mutex m_homeLock;
  std::string m_homeFolder;  // under m_homeLock
  QString m_home;            // under m_homeLock
};
