// The resolver's list of addresses is freed however its copying ends, out of memory included.
// A binary of its own: it replaces operator new (to fail on demand) and counts the calls of the
// system's freeaddrinfo() (found after this definition by symbol lookup).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sources/stream_source.h"

namespace {

std::atomic<bool> fail_next_new{false};
std::atomic<int> lists_freed{0};

}  // namespace

void* operator new(std::size_t size) {
  if (fail_next_new.exchange(false)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replaced operator new takes its memory from malloc: free is its match, whatever GCC
// infers from the names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

extern "C" void freeaddrinfo(addrinfo* list) {
  using Free = void (*)(addrinfo*);
  static const Free system_free = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "freeaddrinfo"));
  ++lists_freed;
  system_free(list);
}

namespace veskar1 {
namespace {

// Rows of what ends the copying of a numeric address's list (no name server is asked).
struct ResolveCase {
  const char* name;
  bool out_of_memory;  // the copy's first allocation fails
};

const ResolveCase kResolveCases[] = {
    {"Copied", false},
    {"OutOfMemoryWhileCopying", true},
};

class ResolverList : public testing::TestWithParam<ResolveCase> {};
TEST_P(ResolverList, IsFreedOnce) {
  const ResolveCase& c = GetParam();
  const HostPort address{"127.0.0.1", "8001"};
  lists_freed = 0;
  bool thrown = false;
  fail_next_new = c.out_of_memory;
  try {
    const Resolution r = SystemResolve(address);
    EXPECT_EQ(r.addresses.size(), 1u) << r.error;
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  fail_next_new = false;
  EXPECT_EQ(thrown, c.out_of_memory);
  EXPECT_EQ(lists_freed, 1);
}
INSTANTIATE_TEST_SUITE_P(Live, ResolverList, testing::ValuesIn(kResolveCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar1
