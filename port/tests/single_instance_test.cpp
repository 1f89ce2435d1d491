#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "port/ini.h"
#include "port/single_instance.h"
#include "qrv_test/scoped_env.h"
#include "qrv_test/temp_dir.h"

namespace {

enum Answer { kAcquired, kHeldElsewhere, kFailed, kNoOtherUser };

Answer AnswerOf(const port::SingleInstanceLock& lock) {
  return lock.Acquired() ? kAcquired : lock.HeldElsewhere() ? kHeldElsewhere : kFailed;
}

// The exit code of a fresh process running `tries`.
int InOtherProcess(const std::function<int()>& tries) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(tries());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int OtherProcessTries(const std::string& lockFile) {
  return InOtherProcess([&] { return AnswerOf(port::SingleInstanceLock(lockFile)); });
}

std::string LockFolderName() { return "qrv-locks-" + std::to_string(::getuid()); }

bool HoldsFileStartingWith(const std::filesystem::path& folder, const std::string& start) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind(start, 0) == 0) return true;
  }
  return false;
}

TEST(SingleInstanceTest, SecondProcessIsRefusedUntilReleaseAndAStaleFileBlocksNoOne) {
  const qrv::test::TempDir dir;
  const std::string lockFile = dir.File("QRVBase.lock");
  {
    const port::SingleInstanceLock lock(lockFile);
    ASSERT_TRUE(lock.Acquired()) << lock.Error();
    EXPECT_TRUE(lock.Error().empty());
    EXPECT_EQ(OtherProcessTries(lockFile), kHeldElsewhere);
    EXPECT_EQ(OtherProcessTries(dir.File("other.lock")), kAcquired);
  }
  EXPECT_EQ(OtherProcessTries(lockFile), kAcquired);
  // A holder that is killed, and a copy of its file, leave nothing that refuses the next start.
  EXPECT_EQ(InOtherProcess([&] {
              const port::SingleInstanceLock lock(lockFile);
              std::filesystem::copy_file(lockFile, dir.File("copied.lock"));
              ::raise(SIGKILL);
              return kFailed;
            }),
            -1);
  EXPECT_EQ(OtherProcessTries(lockFile), kAcquired);
  EXPECT_EQ(OtherProcessTries(dir.File("copied.lock")), kAcquired);
}

// The lock file is the same whatever runtime or temporary folder a copy is given: a service or a timed start
// beside a desktop start is refused all the same.
TEST(SingleInstanceTest, ACopyGivenOtherRuntimeAndTemporaryFoldersIsRefused) {
  enum Folder { kUnset, kEmpty, kOther };
  const std::pair<Folder, Folder> cases[] = {{kOther, kOther}, {kUnset, kOther}, {kEmpty, kOther}, {kUnset, kUnset}};
  const qrv::test::TempDir dir;
  const std::string lockFile = dir.File("QRVBase.lock");
  const port::SingleInstanceLock lock(lockFile);
  ASSERT_TRUE(lock.Acquired()) << lock.Error();
  for (const auto& [runtime, temporary] : cases) {
    SCOPED_TRACE("runtime " + std::to_string(runtime) + ", temporary " + std::to_string(temporary));
    const qrv::test::TempDir other;
    std::filesystem::create_directory(other.File("run"));
    auto value = [&](Folder f, const char* name) {
      return f == kUnset ? std::nullopt : std::optional<std::string>(f == kEmpty ? "" : other.File(name));
    };
    const qrv::test::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", value(runtime, "run"));
    const qrv::test::ScopedEnv temporaryFolder("TMPDIR", value(temporary, "."));
    EXPECT_EQ(OtherProcessTries(lockFile), kHeldElsewhere);
  }
}

// The ini writers' locks go to the user's runtime folder, else to the temporary folder the process was given,
// else to /tmp; a folder named relatively counts as none.
TEST(SingleInstanceTest, TheIniLocksFollowTheRuntimeFolderThenTheTemporaryFolder) {
  enum Folder { kNone, kRuntime, kTemporary, kRelative };
  struct Case {
    Folder runtime;    // what XDG_RUNTIME_DIR holds
    Folder temporary;  // what TMPDIR holds
    Folder chosen;
  };
  const Case cases[] = {
      {kRuntime, kTemporary, kRuntime},
      {kNone, kTemporary, kTemporary},
      {kRelative, kTemporary, kTemporary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case chosen " + std::to_string(c.chosen) + ", runtime " + std::to_string(c.runtime));
    const qrv::test::TempDir dir;
    const std::string folders[] = {"", dir.File("run"), dir.File("tmp"), "run"};
    for (const char* sub : {"run", "tmp"}) std::filesystem::create_directory(dir.File(sub));
    auto value = [&](Folder f) { return f == kNone ? std::nullopt : std::optional<std::string>(folders[f]); };
    const qrv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", value(c.runtime));
    const qrv::test::ScopedEnv temporary("TMPDIR", value(c.temporary));
    EXPECT_TRUE(port::ini::WriteString(dir.File("a.ini"), "S", "K", "V"));
    const std::filesystem::path locks = folders[c.chosen] + "/" + LockFolderName();
    EXPECT_TRUE(HoldsFileStartingWith(locks, "ini-")) << locks;
  }
}

// A lock file that cannot be made, or an unusable folder for the ini writers' locks, is no second copy: the
// lock says where and why.
TEST(SingleInstanceTest, ALockThatCannotBeMadeIsAFailureWithItsPathAndReason) {
  struct Case {
    const char* lockFile;  // inside the test's folder
    const char* runtime;   // XDG_RUNTIME_DIR inside the test's folder
    const char* file;      // made as a plain file there first (with the lock folder's name when "locks"), or ""
    const char* folder;    // made as a folder there first, or ""
    const char* where;     // the path the error names ("locks": the lock folder in the runtime folder)
    std::string reason;
  };
  const Case cases[] = {
      {"missing/QRVBase.lock", "run", "", "", "missing/QRVBase.lock", std::strerror(ENOENT)},
      {"QRVBase.lock", "run", "", "QRVBase.lock", "QRVBase.lock", std::strerror(EISDIR)},
      {"QRVBase.lock", "missing/run", "", "", "locks", std::strerror(ENOENT)},
      {"QRVBase.lock", "plain", "plain", "", "locks", std::strerror(ENOTDIR)},
      {"QRVBase.lock", "run", "locks", "", "locks", "not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lockFile) + " " + c.runtime);
    const qrv::test::TempDir dir;
    for (const char* made : {"run", "usable"}) std::filesystem::create_directory(dir.File(made));
    const auto named = [&](const char* name) {
      return std::string(name) == "locks" ? dir.File(c.runtime) + "/" + LockFolderName() : dir.File(name);
    };
    if (*c.file != '\0') {
      std::filesystem::create_directories(std::filesystem::path(named(c.file)).parent_path());
      std::ofstream(named(c.file)) << "not a folder";
    }
    if (*c.folder != '\0') std::filesystem::create_directories(named(c.folder));
    const qrv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.File(c.runtime));
    const port::SingleInstanceLock lock(dir.File(c.lockFile));
    EXPECT_EQ(AnswerOf(lock), kFailed);
    EXPECT_NE(lock.Error().find(named(c.where)), std::string::npos) << lock.Error();
    EXPECT_NE(lock.Error().find(c.reason), std::string::npos) << lock.Error();
    // A start that failed holds nothing.
    if (std::string(c.where) == "locks") {
      const qrv::test::ScopedEnv usable("XDG_RUNTIME_DIR", dir.File("usable"));
      EXPECT_EQ(OtherProcessTries(dir.File(c.lockFile)), kAcquired);
    }
  }
}

// Runs `tries` in a process of another user (as root) or of this one, where a folder with no write right is
// read-only; kNoOtherUser when the user cannot be changed.
int AsUserWithoutWriteRights(const std::function<int()>& tries) {
  return InOtherProcess([&] {
    constexpr gid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      return static_cast<int>(kNoOtherUser);
    return tries();
  });
}

// A program folder it may not write: the lock file of an earlier start is locked as it stands, also by another
// user, and meets the lock of every other copy; with none there the start fails and says why.
TEST(SingleInstanceTest, AReadOnlyFolderIsLockedThroughTheFileThereOrFailsWithItsReason) {
  const qrv::test::ScopedEnv temporary("TMPDIR", "/tmp");
  const qrv::test::TempDir dir;
  const std::string folder = dir.File("station");
  const std::string empty = dir.File("empty");
  for (const std::string& made : {folder, empty, dir.File("run")}) std::filesystem::create_directory(made);
  // Every user reaches the folders; the one for the ini writers' locks is open to all, as a runtime folder is.
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(dir.File("run").c_str(), 0777);
  const qrv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.File("run"));
  const std::string lockFile = folder + "/QRVBase.lock";
  std::ofstream(lockFile).close();
  ::chmod(lockFile.c_str(), 0444);
  struct ReadOnly {
    std::vector<std::string> folders;
    ~ReadOnly() {
      for (const std::string& made : folders) ::chmod(made.c_str(), 0755);  // so that they can be removed
    }
  } const readOnly{{folder, empty}};
  for (const std::string& made : readOnly.folders) ::chmod(made.c_str(), 0555);

  const auto answer = [](const std::string& file) {
    return [file] { return static_cast<int>(AnswerOf(port::SingleInstanceLock(file))); };
  };
  {
    const port::SingleInstanceLock running(lockFile);
    ASSERT_TRUE(running.Acquired()) << running.Error();
    const int refused = AsUserWithoutWriteRights(answer(lockFile));
    if (refused == kNoOtherUser) GTEST_SKIP() << "the user cannot be changed";
    EXPECT_EQ(refused, kHeldElsewhere);
  }
  EXPECT_EQ(AsUserWithoutWriteRights(answer(lockFile)), kAcquired);
  EXPECT_EQ(AsUserWithoutWriteRights([&] {
              const port::SingleInstanceLock lock(empty + "/QRVBase.lock");
              const std::string expected =
                  "Cannot create the single-instance lock " + empty + "/QRVBase.lock: " + std::strerror(EACCES);
              return lock.Error() == expected ? 0 : 1;
            }),
            0);
}

}  // namespace
