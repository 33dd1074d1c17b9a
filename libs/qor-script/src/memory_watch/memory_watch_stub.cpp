// Placeholder until the memory watch lands; replaced as a whole by it.
#include "qor_script/memory_watch.hpp"

namespace qor_script {

struct MemoryWatchState {};

MemoryWatch::MemoryWatch() noexcept = default;
MemoryWatch::MemoryWatch(std::unique_ptr<MemoryWatchState> running) noexcept
    : state(std::move(running)) {}
MemoryWatch::MemoryWatch(MemoryWatch&&) noexcept = default;
MemoryWatch& MemoryWatch::operator=(MemoryWatch&&) noexcept = default;
MemoryWatch::~MemoryWatch() { stop_memory_watch(*this); }

MemoryWatch spawn_memory_watch(SharedConnectionWriter, std::uint32_t) { return {}; }

void stop_memory_watch(MemoryWatch& watch) noexcept { watch.state.reset(); }

bool send_memory_sample(ConnectionWriter&) { return false; }

}  // namespace qor_script
