// Elements appended in blocks that never move, for the record store and its timestamp table.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace veskar1 {

// Memory for a block of elements, its pages supplied at once: touching fresh pages one fault at
// a time costs more than reading the log. Throws std::bad_alloc when there is none.
void* AllocateBlock(std::size_t bytes);
void FreeBlock(void* block, std::size_t bytes);

// The same for the buffer of a std::vector that grows large (an index of a store's runs): a
// large one's pages come at once, in huge pages where whole, not one fault at a time.
template <typename T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <typename U>
  BlockAllocator(const BlockAllocator<U>&) {}  // NOLINT: converts as std::allocator does
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateBlock(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { FreeBlock(p, n * sizeof(T)); }
  friend bool operator==(const BlockAllocator&, const BlockAllocator&) { return true; }
};

// Elements appended in blocks that never move: a reader of element i (published to it) is never
// disturbed by appends. Memory follows what is appended, so an empty array costs a few pointers
// and one of ten elements one small block, while a large one is read as fast as ever:
// - the first block holds 2^kFirstBits elements and each next one twice as many as the one
//   before, up to 2^kBits elements (element 2^kBits - 1 is the last of the growing blocks);
// - every later block holds 2^kBits, found through pages of block pointers made as they are
//   needed (one page per 2^kPageBits blocks), not through one directory made up front.
template <typename T, int kBits, int kFirstBits>
class StableArray {
  static_assert(std::is_trivially_default_constructible_v<T> &&
                std::is_trivially_destructible_v<T>);
  static_assert(0 <= kFirstBits && kFirstBits <= kBits);

 public:
  static constexpr std::size_t kBlock = std::size_t{1} << kBits;
  static constexpr std::size_t kFirstBlock = std::size_t{1} << kFirstBits;

  StableArray() = default;
  ~StableArray() { Clear(); }
  StableArray(const StableArray&) = delete;
  StableArray& operator=(const StableArray&) = delete;

  const T& operator[](std::size_t i) const {
    if (i >= kBlock) [[likely]] {
      const std::size_t b = (i >> kBits) - 1;
      return pages_[b >> kPageBits][b & (kPageSize - 1)][i & (kBlock - 1)];
    }
    const std::size_t g = GrowingBlockOf(i);
    return growing_[g][i - GrowingStart(g)];
  }
  T& operator[](std::size_t i) {
    return const_cast<T&>(static_cast<const StableArray&>(*this)[i]);
  }

  // The first element after the block that holds element i.
  static std::size_t BlockEnd(std::size_t i) {
    if (i >= kBlock) return ((i >> kBits) + 1) << kBits;
    const std::size_t g = GrowingBlockOf(i);
    return GrowingStart(g) + GrowingSize(g);
  }

  // Makes room for element i (the next one appended, or the first of a later block); throws
  // std::bad_alloc without changing anything when there is none.
  void Reserve(std::size_t i) {
    if (i < kBlock) {
      const std::size_t g = GrowingBlockOf(i);
      if (growing_[g] == nullptr) {
        growing_[g] = static_cast<T*>(AllocateBlock(GrowingSize(g) * sizeof(T)));
        bytes_ += GrowingSize(g) * sizeof(T);
      }
      return;
    }
    const std::size_t b = (i >> kBits) - 1;
    if (b >= kPages * kPageSize) throw std::bad_alloc();
    auto& page = pages_[b >> kPageBits];
    if (page == nullptr) {
      page.reset(new T* [kPageSize]());
      bytes_ += kPageSize * sizeof(T*);
    }
    T*& block = page[b & (kPageSize - 1)];
    if (block == nullptr) {
      block = static_cast<T*>(AllocateBlock(kBlock * sizeof(T)));
      bytes_ += kBlock * sizeof(T);
    }
  }

  // Frees every block.
  void Clear() {
    for (std::size_t g = 0; g < kGrowingBlocks; ++g) {
      if (growing_[g] != nullptr) FreeBlock(growing_[g], GrowingSize(g) * sizeof(T));
      growing_[g] = nullptr;
    }
    for (auto& page : pages_) {
      if (page == nullptr) continue;
      for (std::size_t k = 0; k < kPageSize; ++k) {
        if (page[k] != nullptr) FreeBlock(page[k], kBlock * sizeof(T));
      }
      page.reset();
    }
    bytes_ = 0;
  }

  // Bytes of the blocks and pages of block pointers made so far (not the array itself).
  std::size_t MemoryBytes() const { return bytes_; }

 private:
  static constexpr std::size_t kGrowingBlocks = kBits - kFirstBits + 1;
  static constexpr int kPageBits = 8;
  static constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;
  static constexpr std::size_t kPages = 256;  // up to 65,536 whole blocks

  // Growing block g holds elements GrowingStart(g) .. GrowingStart(g) + GrowingSize(g) - 1.
  static std::size_t GrowingBlockOf(std::size_t i) {
    return i < kFirstBlock ? 0 : static_cast<std::size_t>(std::bit_width(i)) - kFirstBits;
  }
  static std::size_t GrowingStart(std::size_t g) { return g == 0 ? 0 : kFirstBlock << (g - 1); }
  static std::size_t GrowingSize(std::size_t g) {
    return g == 0 ? kFirstBlock : kFirstBlock << (g - 1);
  }

  std::array<T*, kGrowingBlocks> growing_{};
  std::array<std::unique_ptr<T*[]>, kPages> pages_{};
  std::size_t bytes_ = 0;
};

}  // namespace veskar1
