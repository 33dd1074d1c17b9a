// Row heights kept per list, by what decides them.
#include "lists/row_height_cache.hpp"

#include <utility>

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kCacheKey = "qor-row-heights";

void delete_cache(gpointer cache) noexcept { delete static_cast<RowHeightCache*>(cache); }

// The list view or list box a row is shown in: its row is a child of the list, and the row's own
// widgets sit a few levels under that.
GtkWidget* enclosing_list(GtkWidget* row) {
  constexpr int kLevels = 5;
  GtkWidget* at = gtk_widget_get_parent(row);
  for (int level = 0; level < kLevels && at != nullptr; ++level) {
    if (GTK_IS_LIST_VIEW(at) || GTK_IS_LIST_BOX(at)) return at;
    at = gtk_widget_get_parent(at);
  }
  return nullptr;
}

void mix_hash(std::size_t& seed, std::size_t value) noexcept {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::size_t RowHeightKeyHash::operator()(const RowHeightKey& key) const noexcept {
  std::size_t seed = std::hash<std::string>{}(key.shows);
  mix_hash(seed, static_cast<std::size_t>(key.kind));
  mix_hash(seed, std::hash<int>{}(key.width));
  mix_hash(seed, std::hash<int>{}(key.scale_factor));
  mix_hash(seed, std::hash<std::uint64_t>{}(key.style_generation));
  mix_hash(seed, std::hash<std::string>{}(key.fonts));
  mix_hash(seed, std::hash<long>{}(key.text_scale));
  mix_hash(seed, std::hash<std::string>{}(key.language));
  return seed;
}

double RowHeightCache::height(const RowHeightKey& key, const std::function<double()>& measure) {
  // No height of an older generation is asked for again.
  if (key.style_generation != generation_) {
    heights_.clear();
    generation_ = key.style_generation;
  }
  if (const auto found = heights_.find(key); found != heights_.end()) return found->second;
  const double measured = measure();
  if (heights_.size() >= kMostHeights) heights_.clear();
  heights_.emplace(key, measured);
  return measured;
}

RowHeightCache* row_height_cache_of(GtkWidget* row) {
  GtkWidget* list = enclosing_list(row);
  if (list == nullptr) return nullptr;
  auto* cache = static_cast<RowHeightCache*>(g_object_get_data(G_OBJECT(list), kCacheKey));
  if (cache != nullptr) return cache;
  cache = new RowHeightCache;
  g_object_set_data_full(G_OBJECT(list), kCacheKey, cache, &delete_cache);
  return cache;
}

}  // namespace qor_toolkit_gtk
