// A library with thread-local data, loaded at run time as the station loads its boards' and items'
// libraries: each thread that touches the data gets a dynamic TLS block of its own.
namespace {
thread_local char g_block[48];
}

extern "C" __attribute__((visibility("default"))) char* ThreadBlock() { return g_block; }
