// The batch tool's peak memory while it fetches many pages from a SatNOGS DB stand-in on
// 127.0.0.1 that names a new next page every time: the largest resident set of the child process
// (what /usr/bin/time -v prints as "Maximum resident set size"), for a few numbers of pages. Each
// page holds 5,000 frames of kFrameBytes (or --frames-per-page N), newest first as the server lists
// them, so the dump must be sorted; the frames are another station's, so reading the dump
// afterwards keeps no records and the figure is the fetch's own. The dump's FNV-1a hash shows that
// two builds of the tool wrote the same bytes.
//
//   bench_fetch_memory [--cli PATH] [--frames-per-page N] [PAGES...]    (default: 50 200)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/batch_tool.h"
#include "tools/http_stand_in.h"

namespace {

namespace fs = std::filesystem;
using veskar1::tools::HttpRequest;
using veskar1::tools::HttpStandIn;
using veskar1::tools::ScriptedAnswer;

int frames_per_page = 5'000;  // --frames-per-page
constexpr int kFrameBytes = 64;
constexpr long long kFirstMs = 1797137700000;  // 2026-12-13 04:55:00 UTC

// The frame of number i: an AX.25 address block from a station that is not the satellite, then
// bytes that vary with i.
std::string FrameHex(long long i) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex = "86A240404040E0AE6268A6B0B061";  // "CQ" from "W14SXX"
  while (hex.size() < 2 * kFrameBytes) {
    const auto b = static_cast<unsigned>((i * 2654435761u + hex.size()) >> 8) & 0xFF;
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 0xF]);
  }
  return hex;
}

std::string IsoTime(long long ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms % 1000);
  return text;
}

// Page n (from 1) of `pages`: the newest frames first.
std::string PageBody(int n, int pages) {
  std::string body = "[";
  for (int k = 0; k < frames_per_page; ++k) {
    const long long i =
        static_cast<long long>(pages - n) * frames_per_page + (frames_per_page - 1 - k);
    if (k > 0) body += ',';
    body += R"({"frame":")" + FrameHex(i) + R"(","timestamp":")" + IsoTime(kFirstMs + i * 250) +
            R"(","observer":"bench"})";
  }
  return body + "]";
}

struct Run {
  int exit_code = -1;
  long max_rss_kb = 0;
  double seconds = 0;
  std::uintmax_t dump_bytes = 0;
  std::uint64_t dump_hash = 0;
};

std::uint64_t Fnv1a(const fs::path& path) {
  std::uint64_t hash = 14695981039346656037ull;
  std::ifstream in(path, std::ios::binary);
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      hash = (hash ^ static_cast<unsigned char>(chunk[i])) * 1099511628211ull;
    }
  }
  return hash;
}

Run FetchWithTool(const std::string& cli, int pages, const fs::path& dir) {
  std::string address;  // the stand-in's, set before the first request
  HttpStandIn server([pages, &address](const HttpRequest& request, int) {
    int n = 1;
    if (const auto at = request.target.find("page="); at != std::string::npos) {
      n = std::atoi(request.target.c_str() + at + 5);
    }
    ScriptedAnswer a;
    a.status = 200;
    a.body = PageBody(n, pages);
    if (n < pages) {
      a.headers = {"Link: <" + address + "/api/telemetry/?page=" + std::to_string(n + 1) +
                   "&cursor=" + std::to_string(n * 7919) + ">; rel=\"next\""};
    }
    return a;
  });
  address = server.Url("");
  const fs::path config = dir / "conf.ini";
  std::ofstream(config) << "NORAD_ID=99999\nSATNOGS_DB_URL=" << server.Url("") << "\n";
  setenv("SATNOGS_DB_TOKEN", "bench-token", 1);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid =
      veskar1::bench::StartTool(cli, {"--config", config.string(), "--fetch-satnogs", "2026-12-01",
                                      "2026-12-31", "--output-dir", dir.string()});
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.max_rss_kb = usage.ru_maxrss;
  const fs::path dump = dir / "veskar1_satnogs_2026-12-01_2026-12-31.txt";
  std::error_code ec;
  run.dump_bytes = fs::file_size(dump, ec);
  if (ec) run.dump_bytes = 0;
  if (!ec) run.dump_hash = Fnv1a(dump);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cli = VESKAR1_CLI;
  std::vector<int> page_counts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cli" && i + 1 < argc) {
      cli = argv[++i];
    } else if (arg == "--frames-per-page" && i + 1 < argc) {
      frames_per_page = std::atoi(argv[++i]);
    } else {
      page_counts.push_back(std::atoi(arg.c_str()));
    }
  }
  if (page_counts.empty()) page_counts = {50, 200};
  const fs::path dir =
      fs::temp_directory_path() / ("veskar1_fetch_bench_" + std::to_string(getpid()));
  std::printf("%s\n%-7s %-10s %-10s %-18s %-8s %-12s %s\n", cli.c_str(), "pages", "frames",
              "dump MB", "dump hash", "seconds", "max RSS MB", "exit");
  for (int pages : page_counts) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Run run = FetchWithTool(cli, pages, dir);
    std::printf("%-7d %-10lld %-10.1f %016llx   %-8.1f %-12.1f %d\n", pages,
                static_cast<long long>(pages) * frames_per_page, run.dump_bytes / 1048576.0,
                static_cast<unsigned long long>(run.dump_hash), run.seconds,
                run.max_rss_kb / 1024.0, run.exit_code);
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return 0;
}
