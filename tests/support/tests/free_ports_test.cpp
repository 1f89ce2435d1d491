#include "qrv_test/free_ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qrv_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qrv::test::FreeLoopbackPorts;
using qrv::test::PortPool;
using qrv::test::ReservePorts;

constexpr char kChildVariable[] = "QRV_TEST_PORTS_CHILD";

// Descriptors of this process that lead into the folder.
int DescriptorsInto(const std::string& folder) {
  int count = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (target.rfind(folder + "/", 0) == 0) ++count;
  }
  return count;
}

// This program started again with the variable set to a port the starting process reserved: it says how
// many of the lock folder's descriptors it inherited, whether it could take that port, and which four
// ports it gets itself, then ends before any test runs.
[[maybe_unused]] const bool kChildReported = [] {
  const char* parentPort = std::getenv(kChildVariable);
  if (parentPort == nullptr) return false;
  PortPool pool = qrv::test::TestPortPool();
  const int inherited = DescriptorsInto(pool.lockFolder);
  pool.first = pool.last = std::atoi(parentPort);
  std::printf("inherited=%d taken=%zu reserved=", inherited, ReservePorts(1, pool).size());
  for (const int port : FreeLoopbackPorts(4)) std::printf(" %d", port);
  std::printf("\n");
  std::fflush(stdout);
  std::_Exit(0);
}();

std::string ChildReport(int parentPort) {
  const std::string command = std::string(kChildVariable) + "=" + std::to_string(parentPort) + " '" +
                              fs::read_symlink("/proc/self/exe").string() + "'";
  std::string report;
  if (std::FILE* child = ::popen(command.c_str(), "r")) {
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;) report.append(buffer, n);
    ::pclose(child);
  }
  return report;
}

int EphemeralLow() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  range >> low;
  return low;
}

TEST(FreePorts, ReservationsAreDistinctAndBelowTheEphemeralRange) {
  const std::vector<int> first = FreeLoopbackPorts(4);
  const std::vector<int> second = FreeLoopbackPorts(4);
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(second.size(), 4u);
  std::set<int> all(first.begin(), first.end());
  all.insert(second.begin(), second.end());
  EXPECT_EQ(all.size(), 8u) << "a port was handed out twice";
  const int ephemeralLow = EphemeralLow();
  for (const int port : all) {
    EXPECT_GE(port, 20000) << "among the model's and well-known services' ports";
    EXPECT_LT(port, ephemeralLow) << "the kernel may hand it out as a source port";
  }
}

// The other process is started afresh, so nothing of this one's memory tells it which ports are taken.
TEST(FreePorts, AnotherProcessNeitherGetsNorInheritsThisProcesssPorts) {
  const std::vector<int> mine = FreeLoopbackPorts(4);
  ASSERT_EQ(mine.size(), 4u);
  const std::string report = ChildReport(mine.front());
  std::istringstream in(report.substr(std::min(report.find("inherited="), report.size())));
  std::string inherited, taken, label;
  in >> inherited >> taken >> label;
  ASSERT_EQ(label, "reserved=") << report;
  EXPECT_EQ(inherited, "inherited=0") << "a child started by the test would keep the reservation";
  EXPECT_EQ(taken, "taken=0") << "port " << mine.front() << " went to two processes";
  std::vector<int> theirs;
  for (int port; in >> port;) theirs.push_back(port);
  ASSERT_EQ(theirs.size(), 4u) << report;
  for (const int port : theirs) EXPECT_EQ(std::count(mine.begin(), mine.end(), port), 0) << port;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A TCP socket bound to the address and port, listening when asked; -1 when that fails.
int SocketOn(const std::string& address, int port, bool reuse, bool listens) {
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const bool isV6 = ::inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1;
  if (!isV6 && ::inet_pton(AF_INET, address.c_str(), &v4.sin_addr) != 1) return -1;
  const int fd = ::socket(isV6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  v4.sin_family = AF_INET;
  v4.sin_port = htons(static_cast<uint16_t>(port));
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(static_cast<uint16_t>(port));
  const bool bound = isV6 ? ::bind(fd, reinterpret_cast<sockaddr*>(&v6), sizeof v6) == 0
                          : ::bind(fd, reinterpret_cast<sockaddr*>(&v4), sizeof v4) == 0;
  if (!bound || (listens && ::listen(fd, 1) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct HolderCase {
  const char* name;
  const char* address;  // a socket's, or "" for none
  bool reuse;
  bool listens;
  bool lockFile;  // someone else holds the port's lock file
  bool free;
};

void PrintTo(const HolderCase& c, std::ostream* out) { *out << c.name; }

class PortHolders : public ::testing::TestWithParam<HolderCase> {};

// A pool of one port of this process's own reservation, with a lock folder of the test's: only the holder of
// the case stands between the port and the caller.
TEST_P(PortHolders, APortIsHandedOutOnlyWhenNothingHoldsIt) {
  const HolderCase& c = GetParam();
  const std::vector<int> reserved = FreeLoopbackPorts(1);
  ASSERT_EQ(reserved.size(), 1u);
  const qrv::test::TempDir dir;
  const PortPool pool{reserved.front(), reserved.front(), dir.path()};
  const Descriptor socket(*c.address ? SocketOn(c.address, pool.first, c.reuse, c.listens) : -1);
  ASSERT_TRUE(!*c.address || socket.get() >= 0) << "cannot hold " << pool.first << " on " << c.address;
  const Descriptor lock(c.lockFile ? ::open(dir.File(std::to_string(pool.first) + ".lock").c_str(),
                                            O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                                   : -1);
  if (c.lockFile) {
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
  }

  EXPECT_EQ(ReservePorts(1, pool), c.free ? std::vector<int>{pool.first} : std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(
    Holders, PortHolders,
    ::testing::Values(HolderCase{"Nothing", "", false, false, false, true},
                      HolderCase{"LockFile", "", false, false, true, false},
                      HolderCase{"ListenerOnLoopback", "127.0.0.1", true, true, false, false},
                      HolderCase{"ListenerOnEveryAddress", "0.0.0.0", true, true, false, false},
                      HolderCase{"ListenerOnIpv6Loopback", "::1", true, true, false, false},
                      HolderCase{"BoundWithoutReuse", "127.0.0.1", false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A reservation that cannot be made whole keeps none of its ports: the next call gets them.
TEST(FreePorts, AShortPoolGivesNothingAndKeepsNothing) {
  const std::vector<int> reserved = FreeLoopbackPorts(1);
  ASSERT_EQ(reserved.size(), 1u);
  const qrv::test::TempDir dir;
  const PortPool pool{reserved.front(), reserved.front() + 1, dir.path()};
  const Descriptor other(::open(dir.File(std::to_string(pool.last) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                                0600));
  ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(ReservePorts(2, pool), std::vector<int>{});
  EXPECT_EQ(ReservePorts(1, pool), std::vector<int>{pool.first});
}

}  // namespace
