// The window's dialogs answered by a test: file choices from a queue, error texts kept; and the
// waiting for a load that runs on the window's worker thread.
#pragma once

#include <QSignalSpy>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "window/form1.h"
#include "window/user_dialogs.h"

class ScriptedDialogs : public veskar1::window::UserDialogs {
 public:
  std::deque<std::optional<QStringList>> answers;
  QStringList errors;
  int asked = 0;
  QStringList start_folders;  // where each Open dialog would have started
  std::optional<QStringList> ChooseLogFiles(QWidget*, const QString& start_folder) override {
    ++asked;
    start_folders << start_folder;
    if (answers.empty()) return std::nullopt;
    std::optional<QStringList> answer;
    answer.swap(answers.front());
    answers.pop_front();
    return answer;
  }
  void ShowError(QWidget*, const QString& text) override { errors << text; }

  // Live reception: a cancelled choice unless the test queues one; questions answered with
  // confirm and kept.
  std::deque<veskar1::window::TncChoice> tnc_answers;
  std::deque<QString> follow_answers;
  std::vector<veskar1::window::TncChoice> tnc_offered;  // the `last` of each ChooseTnc
  bool confirm = true;
  QStringList questions;
  std::optional<veskar1::window::TncChoice> ChooseTnc(
      QWidget*, const veskar1::window::TncChoice& last) override {
    tnc_offered.push_back(last);
    if (tnc_answers.empty()) return std::nullopt;
    const veskar1::window::TncChoice answer = tnc_answers.front();
    tnc_answers.pop_front();
    return answer;
  }
  std::optional<QString> ChooseFollowedLog(QWidget*) override {
    if (follow_answers.empty()) return std::nullopt;
    const QString answer = follow_answers.front();
    follow_answers.pop_front();
    return answer;
  }
  bool Confirm(QWidget*, const QString& question) override {
    questions << question;
    return confirm;
  }

  // Export Records: a cancelled choice unless the test queues one; each offer kept.
  std::deque<veskar1::window::ExportRecordsChoice> export_answers;
  std::vector<veskar1::window::ExportRecordsOffer> export_offers;
  std::optional<veskar1::window::ExportRecordsChoice> ChooseExportRecords(
      QWidget*, const veskar1::window::ExportRecordsOffer& offer) override {
    export_offers.push_back(offer);
    if (export_answers.empty()) return std::nullopt;
    const veskar1::window::ExportRecordsChoice answer = export_answers.front();
    export_answers.pop_front();
    return answer;
  }

  // Load Elements: a cancelled choice unless the test queues a file.
  std::deque<QString> element_answers;
  std::optional<QString> ChooseElementsFile(QWidget*) override {
    if (element_answers.empty()) return std::nullopt;
    const QString answer = element_answers.front();
    element_answers.pop_front();
    return answer;
  }
};

// A main window whose dialogs the test answers through *dialogs; the window is shown.
inline std::unique_ptr<veskar1::window::Form1> ShownFormWithScriptedDialogs(
    ScriptedDialogs** dialogs) {
  auto form = std::make_unique<veskar1::window::Form1>();
  auto scripted = std::make_unique<ScriptedDialogs>();
  *dialogs = scripted.get();
  form->SetDialogs(std::move(scripted));
  form->show();
  return form;
}

// Waits until the load the window runs has ended and the view shows it; false after a minute.
inline bool WaitForLoad(veskar1::window::Form1& form) {
  if (!form.Progress().Loading()) return true;
  QSignalSpy finished(&form.Progress(), &veskar1::window::LoadProgress::Finished);
  return finished.wait(60000);
}

// Holds the load's worker thread where it calls the loader's hook (after every block and every
// file) until the test lets it pass, so that a test acts at a known point of the load.
class WorkerGate {
 public:
  // Worker side: counts an arrival and waits until the gate lets it pass or released() holds.
  void Arrive(const std::function<bool()>& released) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int arrival = ++arrivals_;
    arrived_.notify_all();
    while (passes_ < arrival && !released()) {
      passed_.wait_for(lock, std::chrono::milliseconds(1));
    }
  }
  // Test side: waits until the worker has arrived n times in all (at most ten seconds).
  bool WaitForArrival(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return arrivals_ >= n; });
  }
  // Lets every arrival up to the nth pass.
  void PassUpTo(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    passes_ = n;
    passed_.notify_all();
  }
  // Lets every arrival pass from now on.
  void Open() { PassUpTo(1 << 30); }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_, passed_;
  int arrivals_ = 0, passes_ = 0;
};

// Installs gate on the load of form's session: the worker stops at every block and file until let
// through, or until the load is asked to stop.
inline void HoldLoadAt(veskar1::window::Form1& form, WorkerGate& gate) {
  const veskar1::window::RecordSession* session = &form.Session();
  form.Session().SetLoadHook(
      [&gate, session] { gate.Arrive([session] { return session->LoadStopRequested(); }); });
}
