#include "qrv_test/free_ports.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace qrv::test {
namespace {

constexpr int kFirstTestPort = 20000;

// The lowest port of the kernel's ephemeral range; 0 when it cannot be read.
int EphemeralLow() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  int high = 0;
  return range >> low >> high ? low : 0;
}

// A fixed folder, not $TMPDIR: ports belong to the machine, so every test process has to meet on the same
// locks. Empty when the folder is not this user's own, since a stranger's folder could deny or steal them.
std::string PortLockFolder() {
  const std::string folder = "/tmp/qrv-test-ports-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  struct stat info {};
  const bool own = ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
  return own ? folder : std::string();
}

// The port's lock file, locked; -1 when another holder (in this process too) has it.
int LockPort(const std::string& folder, int port) {
  const std::string path = folder + "/" + std::to_string(port) + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether a bind on every address of the family succeeds; -1 when the family is not there at all.
int BindsOnAny(int family, int port) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno == EAFNOSUPPORT ? -1 : 0;
  const int on = 1;
  const int off = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(static_cast<uint16_t>(port));
  v4.sin_addr.s_addr = htonl(INADDR_ANY);
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(static_cast<uint16_t>(port));
  v6.sin6_addr = in6addr_any;
  if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  const bool bound = family == AF_INET6 ? ::bind(fd, reinterpret_cast<sockaddr*>(&v6), sizeof v6) == 0
                                        : ::bind(fd, reinterpret_cast<sockaddr*>(&v4), sizeof v4) == 0;
  ::close(fd);
  return bound ? 1 : 0;
}

// Whether a server could listen on the port now as the station's does: on IPv4 and IPv6 at once, with
// SO_REUSEADDR, so an earlier server's connection that waits out its TIME_WAIT does not count as a holder.
bool Bindable(int port) {
  const int dual = BindsOnAny(AF_INET6, port);
  return dual < 0 ? BindsOnAny(AF_INET, port) == 1 : dual == 1;
}

// The reservations' descriptors; the kernel closes them, and so ends the locks, when the process ends.
void Hold(const std::vector<int>& locks) {
  static std::mutex mutex;
  static std::vector<int> held;
  const std::lock_guard lock(mutex);
  held.insert(held.end(), locks.begin(), locks.end());
}

}  // namespace

PortPool TestPortPool() {
  const int ephemeralLow = EphemeralLow();
  PortPool pool{kFirstTestPort, ephemeralLow - 1, PortLockFolder()};
  if (pool.last < pool.first || pool.lockFolder.empty()) {
    std::fprintf(stderr, "test ports: no pool below the ephemeral range from %d with a lock folder of this user\n",
                 ephemeralLow);
    return {};
  }
  return pool;
}

std::vector<int> ReservePorts(int count, const PortPool& pool) {
  const long long size = static_cast<long long>(pool.last) - pool.first + 1;
  if (count <= 0 || pool.lockFolder.empty() || size < count) return {};
  // Each process starts somewhere else in the pool, so concurrent ones seldom try the same ports.
  const long long start = static_cast<long long>(::getpid()) % size;
  std::vector<int> ports;
  std::vector<int> locks;
  for (long long step = 0; step < size && static_cast<int>(ports.size()) < count; ++step) {
    const int port = pool.first + static_cast<int>((start + step) % size);
    const int fd = LockPort(pool.lockFolder, port);
    if (fd < 0) continue;
    if (!Bindable(port)) {
      ::close(fd);
      continue;
    }
    ports.push_back(port);
    locks.push_back(fd);
  }
  if (static_cast<int>(ports.size()) < count) {
    for (const int fd : locks) ::close(fd);
    return {};
  }
  Hold(locks);
  return ports;
}

std::vector<int> FreeLoopbackPorts(int count) { return ReservePorts(count, TestPortPool()); }

}  // namespace qrv::test
