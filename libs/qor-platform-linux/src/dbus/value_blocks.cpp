// The per-thread lists of value blocks behind Boxed.

#include <cstddef>
#include <new>

#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux::detail {
namespace {

// Every node of a tree is a DbusValue; other sizes go straight to the allocator.
constexpr std::size_t kBlockSize = sizeof(DbusValue);
// Enough for the nodes of an a{sv} of a few thousand entries; blocks past it are freed, so a
// thread keeps at most about 700 KiB here.
constexpr std::size_t kMaxKeptBlocks = 8192;

struct FreeBlock {
  FreeBlock* next;
};
static_assert(kBlockSize >= sizeof(FreeBlock));

// Trivially destructible, so it stays usable while the thread's other objects are destroyed;
// `closed` sends blocks given back after the release below straight to the allocator.
struct BlockList {
  FreeBlock* head = nullptr;
  std::size_t count = 0;
  bool closed = false;
};
thread_local constinit BlockList blocks;

// Frees the kept blocks when the thread ends; made on the first block kept.
struct ReleaseAtExit {
  bool armed = false;
  ~ReleaseAtExit() {
    while (blocks.head != nullptr) {
      FreeBlock* block = blocks.head;
      blocks.head = block->next;
      ::operator delete(block);
    }
    blocks.count = 0;
    blocks.closed = true;
  }
};
thread_local ReleaseAtExit release_at_exit;

}  // namespace

void* take_value_block(std::size_t size) {
  if (size == kBlockSize && blocks.head != nullptr) {
    FreeBlock* block = blocks.head;
    blocks.head = block->next;
    --blocks.count;
    block->~FreeBlock();
    return block;
  }
  return ::operator new(size);
}

void give_value_block(void* block, std::size_t size) noexcept {
  if (size != kBlockSize || blocks.closed || blocks.count >= kMaxKeptBlocks) {
    ::operator delete(block);
    return;
  }
  if (blocks.count == 0) release_at_exit.armed = true;
  blocks.head = ::new (block) FreeBlock{blocks.head};
  ++blocks.count;
}

}  // namespace qor_platform_linux::detail
