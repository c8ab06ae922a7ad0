// What window/network_menu reaches of the session through Form1::Live(), until the menu is handed
// the session itself: the frames a live source receives, and whether the records are a live
// session's.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "window/record_session.h"

namespace veskar1::window {

class NetworkMenuAccess {
 public:
  explicit NetworkMenuAccess(RecordSession& session) : session_(session) {}
  void SetFrameObserver(std::function<void(Bytes, std::string_view)> observer) {
    session_.SetFrameObserver(std::move(observer));
  }
  bool HasSession() const { return session_.Live().has_session; }

 private:
  RecordSession& session_;
};

}  // namespace veskar1::window
