// --influx into a local InfluxDB 1.x: a 1,000,000-record log (a timestamp every 10 records) read,
// queued in the InfluxDB outbox and written to influxd on 127.0.0.1, timed from the batch tool's
// start to its end (goal: at least 100,000 points a second); the count InfluxDB then holds.
// Run: build/bench/bench_influx (skips with a message when influxd is not installed).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/influxd_process.h"
#include "tools/kiss_log_writer.h"

namespace {

namespace fs = std::filesystem;
namespace tools = veskar1::tools;
constexpr int kRecords = 1'000'000;
constexpr int kRecordsPerTimestamp = 10;

void WriteLog(const fs::path& path) {
  tools::ByteVector log;
  veskar1::Values values{};
  for (int i = 0; i < kRecords; ++i) {
    if (i % kRecordsPerTimestamp == 0) {
      tools::AppendKissFrame(log, tools::BinaryTimestampContent(1797137700000 + i * 1000LL));
    }
    values[2] = i % 65536;
    values[16] = 7000 + i % 500;
    tools::AppendKissFrame(log, tools::EncodeTelemetryPayload(values));
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
}

}  // namespace

int main() {
  if (!tools::Influxd::Installed()) {
    std::puts("bench_influx: skipped: influxd is not installed (apt-get install influxdb)");
    return 0;
  }
  const fs::path dir = fs::temp_directory_path() / ("bench_influx_" + std::to_string(getpid()));
  fs::create_directories(dir);
  WriteLog(dir / "mission.kss");
  int status = 1;
  {
    tools::Influxd server(dir / "influxd");
    server.CreateDatabase();
    std::ofstream(dir / "conf.ini") << "CALLSIGN=EA4XYZ\nNORAD_ID=99999\nINFLUX_URL=" << server.Url()
                                    << "\nINFLUX_DB=sat\n";
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const std::string command = std::string(VESKAR1_CLI) + " --config " +
                                (dir / "conf.ini").string() + " --influx " +
                                (dir / "mission.kss").string();
    const auto start = std::chrono::steady_clock::now();
    status = std::system(command.c_str());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d records: --influx took %.2f s, %.0f points a second (read, queue and write)\n",
                kRecords, seconds, kRecords / seconds);
    std::printf("InfluxDB holds: %s\n",
                server.Query("SELECT count(packet_counter) FROM \"99999\"").c_str());
  }
  // The points alone, without a server: NAME.lp from the same log.
  const std::string export_command = std::string(VESKAR1_CLI) + " --config " +
                                     (dir / "conf.ini").string() + " --line-protocol " +
                                     (dir / "mission.kss").string() + " > /dev/null";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(export_command.c_str()) != 0) status = 1;
  std::printf("--line-protocol of the same log: %.2f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (std::getenv("BENCH_INFLUX_KEEP") == nullptr) fs::remove_all(dir);
  return status == 0 ? 0 : 1;
}
