// A stand-in for the system's name resolver, preloaded into the batch tool by the stop-latency
// table: a lookup of a name ending in ".stall" never answers, as with a resolver whose server has
// gone silent (a numeric-only lookup of it fails at once, as it would); every other lookup goes
// to the system's resolver.
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** res) {
  constexpr const char kStall[] = ".stall";
  const std::size_t n = node == nullptr ? 0 : std::strlen(node);
  if (n >= sizeof kStall - 1 && std::strcmp(node + n - (sizeof kStall - 1), kStall) == 0) {
    if (hints != nullptr && (hints->ai_flags & AI_NUMERICHOST) != 0) return EAI_NONAME;
    for (;;) sleep(1000);
  }
  using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real(node, service, hints, res);
}
