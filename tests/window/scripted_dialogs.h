// The window's dialogs answered by a test: file choices from a queue, error texts kept.
#pragma once

#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

#include "window/form1.h"
#include "window/user_dialogs.h"

class ScriptedDialogs : public veskar1::window::UserDialogs {
 public:
  std::deque<std::optional<QStringList>> answers;
  QStringList errors;
  int asked = 0;
  std::optional<QStringList> ChooseLogFiles(QWidget*) override {
    ++asked;
    if (answers.empty()) return std::nullopt;
    std::optional<QStringList> answer;
    answer.swap(answers.front());
    answers.pop_front();
    return answer;
  }
  void ShowError(QWidget*, const QString& text) override { errors << text; }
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
