// InfluxDB 1.x (Debian's influxd) for the tests and benchmarks: started on free ports of
// 127.0.0.1 with its meta, data and WAL folders in the caller's folder and reporting disabled;
// queried with the curl command. Stopped (SIGTERM) when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tools/http_stand_in.h"

namespace veskar1::tools {

// influxd on a free port of 127.0.0.1, its files in a temporary folder; stopped at the end.
class Influxd {
 public:
  using ms = std::chrono::milliseconds;
  static bool Installed() { return access("/usr/bin/influxd", X_OK) == 0; }
  explicit Influxd(const std::filesystem::path& dir) : dir_(dir), port_(UnusedLoopbackPort()) {
    const int bind_port = UnusedLoopbackPort();
    std::filesystem::create_directories(dir_);
    WriteText(dir_ / "influxd.conf",
              "reporting-disabled = true\nbind-address = \"127.0.0.1:" + std::to_string(bind_port) +
                  "\"\n[meta]\n  dir = \"" + (dir_ / "meta").string() + "\"\n[data]\n  dir = \"" +
                  (dir_ / "data").string() + "\"\n  wal-dir = \"" + (dir_ / "wal").string() +
                  "\"\n  query-log-enabled = false\n[http]\n  bind-address = \"127.0.0.1:" +
                  std::to_string(port_) + "\"\n  log-enabled = false\n[monitor]\n"
                  "  store-enabled = false\n");
    Start();
  }
  ~Influxd() { Stop(SIGTERM); }
  void Start() {
    pid_ = fork();
    if (pid_ == 0) {
      const std::string conf = (dir_ / "influxd.conf").string();
      const std::string log = (dir_ / "influxd.log").string();
      freopen(log.c_str(), "a", stdout);
      freopen(log.c_str(), "a", stderr);
      execl("/usr/bin/influxd", "influxd", "-config", conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 300 && !Ping(); ++i) std::this_thread::sleep_for(ms(50));
  }
  void Stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool Ping() const { return Curl("-o /dev/null -w '%{http_code}' " + Url() + "/ping") == "204"; }
  std::string Query(const std::string& q) const {
    return Curl("-G " + Url() + "/query --data-urlencode db=sat --data-urlencode 'q=" + q + "'");
  }
  void CreateDatabase() const { Curl("-XPOST " + Url() + "/query --data-urlencode 'q=CREATE DATABASE sat'"); }

 private:
  static void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
  }
  static std::string Curl(const std::string& args) {
    const std::string command = "curl -s " + args;
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  std::filesystem::path dir_;
  int port_;
  pid_t pid_ = -1;
};


}  // namespace veskar1::tools
