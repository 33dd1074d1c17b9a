#include "model/typed_name.hpp"

#include <optional>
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
  // The list lets the row go when it next refreshes, after what the focus change that may have
  // ended the edit brings (a click on another row picks the row it was on).
  scene_.typing.set_if_changed(std::nullopt);
  field_.set_text(std::move(text));
}

}  // namespace qorapp::model
