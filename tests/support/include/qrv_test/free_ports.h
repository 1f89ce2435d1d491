#pragma once
// Ports for servers a test starts, kept from every other test process of this user while this one lives.
#include <string>
#include <vector>

namespace qrv::test {

// Ports from first to last; each one is reserved by an flock on <lockFolder>/<port>.lock.
struct PortPool {
  int first = 0;
  int last = -1;
  std::string lockFolder;
};

// Where FreeLoopbackPorts chooses: from 20000 up to just below the kernel's ephemeral range, which it never
// hands out for a bind to port 0 or as a connection's source port; the model's own handler ports lie below
// it. The folder is the same for every test process of this user, whatever temporary folder each was given.
// An empty pool (and a message on stderr) when the range cannot be read or leaves no room.
PortPool TestPortPool();

// Distinct ports a server can listen on now, each reserved until this process ends (a child it starts does
// not inherit the reservation): no other call, here or in another test process, gets them meanwhile. An
// empty list when that many cannot be had; then none stays reserved.
std::vector<int> FreeLoopbackPorts(int count);

// The same from the given pool.
std::vector<int> ReservePorts(int count, const PortPool& pool);

}  // namespace qrv::test
