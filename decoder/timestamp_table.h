// The distinct timestamp texts of a load, each kept once however often it recurs, packed one
// after another in blocks that never move: a million texts cost little more than their characters.
// One thread adds texts; any thread may read those already published with the records.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "decoder/stable_array.h"

namespace veskar1 {

class TimestampTable {
 public:
  // A text is kept to at most this many bytes (far beyond the 1,024 characters a timestamp
  // frame gives).
  static constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;

  TimestampTable() { Clear(); }

  // The id of text, adding it when it is new. Ids count from 0; the empty text is 0.
  std::uint32_t Intern(std::string_view text);
  std::string_view Text(std::uint32_t id) const {
    const Ref& ref = refs_[id];
    if (ref.length == 0) return {};
    return std::string_view(&chars_[ref.start], ref.length);
  }
  std::uint32_t Size() const { return count_; }
  // Bytes held beyond the object itself: text blocks, references and the hash slots.
  std::size_t MemoryBytes() const {
    return chars_.MemoryBytes() + refs_.MemoryBytes() + slots_.capacity() * sizeof(slots_[0]);
  }
  void Clear();

 private:
  struct Ref {
    std::uint64_t start;  // position in chars_
    std::uint32_t length;
  };
  static constexpr int kCharBlockBits = 21;  // 2 MiB of text per block at most
  static constexpr int kFirstCharBlockBits = 10;  // the first block: 1 KiB
  static constexpr std::uint32_t kEmptySlot = 0;

  std::size_t Slot(std::string_view text) const;  // where text is, or the empty slot it would go
  void Grow();

  StableArray<char, kCharBlockBits, kFirstCharBlockBits> chars_;
  std::uint64_t chars_used_ = 0;
  StableArray<Ref, 14, 6> refs_;  // 64 texts in the first block, 16,384 in a whole one
  std::uint32_t count_ = 0;
  // Open addressing over ids + 1 (0 marks an empty slot), at most half full.
  std::vector<std::uint32_t> slots_;
};

}  // namespace veskar1
