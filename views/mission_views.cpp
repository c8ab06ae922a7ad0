// The window's indexes over the store, brought up to date as records are published.
#include "views/mission_views.h"

#include <algorithm>

namespace veskar1 {

void MissionViews::Follow(std::int64_t published, bool fresh) {
  // A store emptied and refilled less far than before was emptied, even if nobody said so.
  fresh = fresh || times_.Count() > published;
  published_ = published;
  if (fresh) times_.Reset();
  times_.Update(published);
  for (auto& blocks : blocks_) {
    if (blocks == nullptr) continue;
    if (fresh) blocks->Reset();
    blocks->Update(published);
  }
}

const ValueBlocks& MissionViews::Blocks(int i) {
  if (blocks_[i] == nullptr) blocks_[i] = std::make_unique<ValueBlocks>(store_, i);
  blocks_[i]->Update(published_);
  return *blocks_[i];
}

bool MissionViews::Toggle(int i) {
  const auto at = std::find(charted_.begin(), charted_.end(), i);
  if (at != charted_.end()) {
    if (charted_.size() == 1) return false;
    places_.erase(places_.begin() + (at - charted_.begin()));
    charted_.erase(at);
    return true;
  }
  if (static_cast<int>(charted_.size()) >= kMaxCharted) return false;
  int place = 0;
  while (std::find(places_.begin(), places_.end(), place) != places_.end()) ++place;
  charted_.push_back(i);
  places_.push_back(place);
  return true;
}

}  // namespace veskar1
