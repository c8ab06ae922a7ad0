// A stand-in for the system's name resolver, preloaded into the batch tool by the stop-latency
// table: a lookup of a name ending in ".stall" never answers, as with a resolver whose server has
// gone silent; any other name is not found at once. Numeric-only lookups are not found either,
// so they fall through to the lookup that stalls.
#include <netdb.h>
#include <unistd.h>

#include <cstring>

extern "C" int getaddrinfo(const char* node, const char*, const addrinfo* hints, addrinfo**) {
  constexpr const char kStall[] = ".stall";
  const std::size_t n = node == nullptr ? 0 : std::strlen(node);
  const bool numeric_only = hints != nullptr && (hints->ai_flags & AI_NUMERICHOST) != 0;
  if (!numeric_only && n >= sizeof kStall - 1 &&
      std::strcmp(node + n - (sizeof kStall - 1), kStall) == 0) {
    for (;;) sleep(1000);
  }
  return EAI_NONAME;
}
