// The table of distinct timestamp texts.
#include "decoder/timestamp_table.h"

#include <cstring>
#include <functional>

namespace veskar1 {

namespace {

constexpr std::size_t kFirstSlots = 16;

}  // namespace

void TimestampTable::Clear() {
  chars_.Clear();
  chars_used_ = 0;
  refs_.Clear();
  count_ = 0;
  slots_.assign(kFirstSlots, kEmptySlot);
  Intern({});  // id 0: the empty text
}

std::size_t TimestampTable::Slot(std::string_view text) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = std::hash<std::string_view>{}(text)&mask;; i = (i + 1) & mask) {
    const std::uint32_t entry = slots_[i];
    if (entry == kEmptySlot || Text(entry - 1) == text) return i;
  }
}

void TimestampTable::Grow() {
  std::vector<std::uint32_t> old(2 * slots_.size(), kEmptySlot);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint32_t entry : old) {
    if (entry == kEmptySlot) continue;
    std::size_t i = std::hash<std::string_view>{}(Text(entry - 1)) & mask;
    while (slots_[i] != kEmptySlot) i = (i + 1) & mask;
    slots_[i] = entry;
  }
}

std::uint32_t TimestampTable::Intern(std::string_view text) {
  if (text.size() > kMaxTextBytes) text = text.substr(0, kMaxTextBytes);
  const std::size_t slot = Slot(text);
  if (slots_[slot] != kEmptySlot) return slots_[slot] - 1;

  // Room first, so that running out of memory leaves the table as it was. A text never spans two
  // blocks of characters: where it would run past the end of this one, it starts the next one
  // large enough (blocks grow up to twice the longest text).
  std::uint64_t start = chars_used_;
  if (!text.empty()) {
    while (start + text.size() > decltype(chars_)::BlockEnd(start)) {
      start = decltype(chars_)::BlockEnd(start);
    }
  }
  if (!text.empty()) chars_.Reserve(start);
  refs_.Reserve(count_);
  if (2 * (count_ + 1) > slots_.size()) Grow();

  if (!text.empty()) std::memcpy(&chars_[start], text.data(), text.size());
  chars_used_ = start + text.size();
  refs_[count_] = Ref{start, static_cast<std::uint32_t>(text.size())};
  slots_[Slot(text)] = count_ + 1;
  return count_++;
}

}  // namespace veskar1
