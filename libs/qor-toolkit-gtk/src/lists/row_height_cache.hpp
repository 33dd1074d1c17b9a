#pragma once

// Heights rows of a list measured, kept by everything that decides a row's height: a list binds
// its rows to other items as it filters or scrolls, and a row showing what one showed before, in
// the same fonts and styles at the same width, is as tall as that one was. Each list keeps its
// own. Main thread.

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace qor_toolkit_gtk {

enum class RowKind : std::uint8_t {
  ListItem = 0,  // the standard row of a "qor.list_item" node
};

struct RowHeightKey {
  RowKind kind = RowKind::ListItem;
  int width = -1;  // the width measured at; -1: its natural width
  int scale_factor = 1;
  // The style generation (widgets/style_generation.hpp) the row was measured in.
  std::uint64_t style_generation = 0;
  // The font descriptions of the row's texts, in order; "-" for a text not shown.
  std::string fonts;
  // The resolution the texts are drawn at (GTK's text scale), in hundredths of a dot per inch.
  long text_scale = 0;
  // The language of the row's texts, which picks the fonts they fall back on.
  std::string language;
  // What the row shows, as far as its height follows it.
  std::string shows;

  bool operator==(const RowHeightKey&) const = default;
};

struct RowHeightKeyHash {
  std::size_t operator()(const RowHeightKey& key) const noexcept;
};

class RowHeightCache {
 public:
  // The height kept for `key`, or else `measure`'s answer, kept for it. Heights of an older style
  // generation than `key`'s are dropped first, and all at once when kMostHeights are kept.
  double height(const RowHeightKey& key, const std::function<double()>& measure);
  std::size_t size() const noexcept { return heights_.size(); }

  static constexpr std::size_t kMostHeights = 4096;

 private:
  std::unordered_map<RowHeightKey, double, RowHeightKeyHash> heights_;
  std::uint64_t generation_ = 0;
};

// The cache of the list view or list box `row` is shown in (the row's widget or one a few levels
// under it), made at its first use and dropped with the list; none outside a list.
RowHeightCache* row_height_cache_of(GtkWidget* row);

}  // namespace qor_toolkit_gtk
