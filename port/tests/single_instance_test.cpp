#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>

#include "port/ini.h"
#include "port/single_instance.h"
#include "qrv_test/scoped_env.h"
#include "qrv_test/temp_dir.h"

namespace {

enum Answer { kAcquired, kHeldElsewhere, kFailed };

// The answer of a fresh process trying the lock.
int OtherProcessTries(const std::string& name) {
  const pid_t child = ::fork();
  if (child == 0) {
    const port::SingleInstanceLock lock(name);
    ::_exit(lock.Acquired() ? kAcquired : lock.HeldElsewhere() ? kHeldElsewhere : kFailed);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstanceTest, SecondProcessIsRefusedUntilRelease) {
  const std::string name = "/opt/station/QRVBase";
  {
    const port::SingleInstanceLock lock(name);
    ASSERT_TRUE(lock.Acquired());
    EXPECT_TRUE(lock.Error().empty());
    EXPECT_EQ(OtherProcessTries(name), kHeldElsewhere);
    EXPECT_EQ(OtherProcessTries("/opt/other/QRVBase"), kAcquired);
  }
  EXPECT_EQ(OtherProcessTries(name), kAcquired);
}

std::string LockFolderName() { return "qrv-locks-" + std::to_string(::getuid()); }

bool HoldsFileStartingWith(const std::filesystem::path& folder, const std::string& start) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind(start, 0) == 0) return true;
  }
  return false;
}

// The locks go to the user's runtime folder, else to the temporary folder the process was given, else to
// /tmp; a folder named relatively counts as none. Two runs given different folders never share a lock, two
// given the same one do.
TEST(SingleInstanceTest, TheLocksFollowTheRuntimeFolderThenTheTemporaryFolder) {
  enum Folder { kNone, kRuntime, kTemporary, kRelative, kFixed };
  struct Case {
    Folder runtime;    // what XDG_RUNTIME_DIR holds
    Folder temporary;  // what TMPDIR holds
    Folder chosen;
  };
  const Case cases[] = {
      {kRuntime, kTemporary, kRuntime},
      {kNone, kTemporary, kTemporary},
      {kRelative, kTemporary, kTemporary},
      {kNone, kNone, kFixed},
  };
  const std::string name = "/opt/station-" + std::to_string(::getpid()) + "/QRVBase";
  for (const Case& c : cases) {
    SCOPED_TRACE("case chosen " + std::to_string(c.chosen) + ", runtime " + std::to_string(c.runtime));
    const qrv::test::TempDir dir;
    const std::string folders[] = {"", dir.File("run"), dir.File("tmp"), "run", "/tmp"};
    for (const char* sub : {"run", "tmp", "elsewhere"}) std::filesystem::create_directory(dir.File(sub));
    auto value = [&](Folder f) { return f == kNone ? std::nullopt : std::optional<std::string>(folders[f]); };
    const qrv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", value(c.runtime));
    const qrv::test::ScopedEnv temporary("TMPDIR", value(c.temporary));
    const std::filesystem::path locks = folders[c.chosen] + "/" + LockFolderName();

    const port::SingleInstanceLock lock(name);
    ASSERT_TRUE(lock.Acquired()) << lock.Error();
    EXPECT_TRUE(HoldsFileStartingWith(locks, "_opt_station-")) << locks;
    EXPECT_EQ(OtherProcessTries(name), kHeldElsewhere);
    if (c.chosen == kFixed) continue;
    EXPECT_TRUE(port::ini::WriteString(dir.File("a.ini"), "S", "K", "V"));
    EXPECT_TRUE(HoldsFileStartingWith(locks, "ini-")) << locks;
    const qrv::test::ScopedEnv otherRun(c.chosen == kRuntime ? "XDG_RUNTIME_DIR" : "TMPDIR", dir.File("elsewhere"));
    EXPECT_EQ(OtherProcessTries(name), kAcquired);
  }
}

// A runtime folder in which no lock file can be made is no second copy: the lock says where and why.
TEST(SingleInstanceTest, ALockFileThatCannotBeMadeIsAFailureWithItsPathAndReason) {
  struct Case {
    const char* runtime;  // XDG_RUNTIME_DIR inside the test's folder
    const char* file;     // made as a plain file there first (with the lock folder's name when "locks"), or ""
    std::string reason;
  };
  const Case cases[] = {
      {"missing/run", "", std::strerror(ENOENT)},
      {"plain", "plain", std::strerror(ENOTDIR)},
      {"run", "locks", "not a folder"},
  };
  for (const Case& c : cases) {
    const qrv::test::TempDir dir;
    const std::string file = std::string(c.file) == "locks" ? std::string(c.runtime) + "/" + LockFolderName() : c.file;
    if (!file.empty()) {
      std::filesystem::create_directories(std::filesystem::path(dir.File(file)).parent_path());
      std::ofstream(dir.File(file)) << "not a folder";
    }
    const qrv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.File(c.runtime));
    const port::SingleInstanceLock lock("/opt/station/QRVBase");
    EXPECT_FALSE(lock.Acquired()) << c.runtime;
    EXPECT_FALSE(lock.HeldElsewhere()) << c.runtime;
    EXPECT_NE(lock.Error().find(dir.File(c.runtime) + "/" + LockFolderName()), std::string::npos) << lock.Error();
    EXPECT_NE(lock.Error().find(c.reason), std::string::npos) << lock.Error();
  }
}

}  // namespace
