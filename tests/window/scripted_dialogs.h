// The window's dialogs answered by a test: file choices from a queue, error texts kept.
#pragma once

#include <QStringList>
#include <deque>
#include <optional>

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
