// The image-source records of pictures, and the walks the backend reloads pictures from.
#include "qor_contract/image_sources.hpp"

#include <utility>

#include "qor/overloaded.hpp"
#include "qor/thread_slot.hpp"

namespace qor_contract {
namespace {

using qor::Overloaded;

// Each picture's image source is kept in a per-thread table, so that the picture can be loaded
// again after its tint or name changes, or when symbolic pictures need a refresh. An update edits
// the stored record and hands back a copy, while the walk gathers live pictures with their names.
struct ImageSourceState {
  WidgetRecords<ImageSourceRecord> sources{"qor-contract-image-sources", OnUnmount::forget};
};

thread_local constinit qor::ThreadSlot<ImageSourceState> t_image_sources{"image source registry"};

}  // namespace

WidgetRecords<ImageSourceRecord>& image_source_registry() { return t_image_sources.get().sources; }

std::optional<ImageSourceRecord> registry_weak_update(
    const WidgetRecords<ImageSourceRecord>& registry, GtkWidget* picture,
    const ImageSourceChange& change) {
  // Without a record for the picture the callback is not run and the result is nullopt.
  return registry.update(picture, [&](ImageSourceRecord& record) {
    std::visit(Overloaded{[&](const image_change::Tint& tint) { record.tint = tint.tint; },
                          [&](const image_change::Name& name) { record.name = name.name; }},
               change);
    return record;  // the copy takes a new weak reference
  });
}

std::vector<SymbolicPicture> symbolic_pictures(const WidgetRecords<ImageSourceRecord>& registry) {
  std::vector<SymbolicPicture> found;
  registry.read([&](GtkWidget*, const ImageSourceRecord& record) {
    if (!record.symbolic || record.tint) return;
    // The strong reference keeps the picture alive in the result after the read has ended.
    if (qor_core::GRef<GtkWidget> alive = record.picture.lock()) {
      found.push_back({std::move(alive), record.name});
    }
  });
  return found;
}

}  // namespace qor_contract
