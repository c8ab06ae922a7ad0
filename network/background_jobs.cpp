// The jobs' threads.
#include "network/background_jobs.h"

#include <new>
#include <system_error>
#include <utility>

namespace veskar1 {

namespace {

// Reported as the error when a job's work throws std::bad_alloc, so done is still called with a
// reason.
constexpr const char* kOutOfMemory = "out of memory";

}  // namespace

// stop_ is declared before thread_, so it exists before the thread starts; the work is moved into
// the lambda, lives as long as the thread and gets stop_ by reference.
JobThread::JobThread(Work work) : thread_([this, work = std::move(work)] { work(stop_); }) {}

JobThread::~JobThread() {
  // Stop comes first so the work sees it and returns; the join then waits only until it does, not
  // for the whole job.
  Stop();
  if (thread_.joinable()) thread_.join();
}

LogQueueJob::LogQueueJob(std::filesystem::path outbox_path,
                         std::vector<std::filesystem::path> logs, Callbacks callbacks)
    : thread_([outbox_path = std::move(outbox_path), logs = std::move(logs),
               callbacks = std::move(callbacks)](const std::atomic<bool>& stop) {
        LogQueueRun run;
        try {
          // When the outbox cannot be opened, Open leaves its reason in run.outbox_error and
          // nothing is queued.
          std::unique_ptr<Outbox> outbox = Outbox::Open(outbox_path, run.outbox_error, &stop);
          if (outbox != nullptr) {
            run = QueueLogs(logs, *outbox, &stop, {{}, callbacks.batch});
          }
        } catch (const std::bad_alloc&) {
          run.outbox_error = kOutOfMemory;
        } catch (const std::exception& e) {
          run.outbox_error = e.what();
        }
        // A run whose error is empty takes the outbox's error, so done reads one field for either
        // failure.
        if (run.error.empty()) run.error = run.outbox_error;
        if (callbacks.done) callbacks.done(run);
      }) {}

FetchJob::FetchJob(Request request, std::function<void(const FetchResult&)> done)
    : thread_([request = std::move(request), done = std::move(done)](
                  const std::atomic<bool>& stop) {
        FetchResult result;
        try {
          std::error_code ec;
          // A folder that cannot be made is not reported here: ec only keeps create_directories
          // from throwing.
          std::filesystem::create_directories(request.dump.parent_path(), ec);
          result = FetchSatnogsToDump(request.station, request.token, request.from, request.to,
                                      request.dump, request.limits, &stop);
        } catch (const std::bad_alloc&) {
          // The result is reset so done sees the error alone.
          result = FetchResult{};
          result.error = kOutOfMemory;
        } catch (const std::exception& e) {
          result = FetchResult{};
          result.error = e.what();
        }
        if (done) done(result);
      }) {}

ElementFetchJob::ElementFetchJob(Request request,
                                 std::function<void(const ElementFetchResult&)> done)
    : thread_([request = std::move(request), done = std::move(done)](
                  const std::atomic<bool>& stop) {
        ElementFetchResult result;
        try {
          result = FetchElementsToHistory(request.station, request.token, request.history,
                                          request.limits, &stop);
        } catch (const std::bad_alloc&) {
          result = ElementFetchResult{};
          result.error = kOutOfMemory;
        } catch (const std::exception& e) {
          result = ElementFetchResult{};
          result.error = e.what();
        }
        if (done) done(result);
      }) {}

}  // namespace veskar1
