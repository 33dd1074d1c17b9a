#include "model/typed_name.hpp"

#include <utility>

namespace qorapp::model {

TypedName::TypedName(const Scene& scene, qor_reactive::Signal<std::uint64_t> id)
    : scene_(scene), id_(id), field_(qor_model::selected_field<&Item::name>(scene.store, id)) {}

void TypedName::set_text_grouped(std::string text) const {
  // Held before the write: the list keeps the row it is about to refilter.
  scene_.typing.set_if_changed(id_.get_untracked());
  field_.set_text_grouped(std::move(text));
}

void TypedName::set_text(std::string text) const {
  // The hold stays: the edit ends in the middle of what ended it (a focus move, a menu, a delete,
  // a navigation), which may still act on the row.
  field_.set_text(std::move(text));
}

}  // namespace qorapp::model
