// Elements appended in blocks that never move, for the record store and its timestamp table.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace veskar1 {

// Memory for a block of elements, its pages supplied at once: touching fresh pages one fault at
// a time costs more than reading the log. Throws std::bad_alloc when there is none.
void* AllocateBlock(std::size_t bytes);
void FreeBlock(void* block, std::size_t bytes);

// Elements appended in blocks of 2^kBits that never move, found through a directory allocated
// once: a reader of element i (published to it) is never disturbed by appends.
template <typename T, int kBits>
class StableArray {
  static_assert(std::is_trivially_default_constructible_v<T> &&
                std::is_trivially_destructible_v<T>);

 public:
  static constexpr std::size_t kBlock = std::size_t{1} << kBits;
  static constexpr std::size_t kMaxBlocks = std::size_t{1} << 16;

  StableArray() : blocks_(new T*[kMaxBlocks]()) {}
  ~StableArray() { Clear(); }
  StableArray(const StableArray&) = delete;
  StableArray& operator=(const StableArray&) = delete;

  const T& operator[](std::size_t i) const { return blocks_[i >> kBits][i & (kBlock - 1)]; }
  T& operator[](std::size_t i) { return blocks_[i >> kBits][i & (kBlock - 1)]; }

  // Makes room for element i (the next one appended); throws std::bad_alloc without changing
  // anything when there is none.
  void Reserve(std::size_t i) {
    const std::size_t block = i >> kBits;
    if (block >= kMaxBlocks) throw std::bad_alloc();
    if (blocks_[block] == nullptr) {
      blocks_[block] = static_cast<T*>(AllocateBlock(kBlock * sizeof(T)));
    }
  }

  void Clear() {
    for (std::size_t b = 0; b < kMaxBlocks && blocks_[b] != nullptr; ++b) {
      FreeBlock(blocks_[b], kBlock * sizeof(T));
      blocks_[b] = nullptr;
    }
  }

 private:
  std::unique_ptr<T*[]> blocks_;
};

}  // namespace veskar1
