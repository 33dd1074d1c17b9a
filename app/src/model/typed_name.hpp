#pragma once
// `TypedName`: the form's Name, bound to the name of the item a signal names. Its first keystroke
// holds the item's place in the Items list (`Scene::typing`); the Scene lets it go at the next
// change of the search or of the selection, so a name the search stops finding keeps its row
// after the edit ends too.

#include <cstdint>
#include <string>

#include "model/item.hpp"
#include "model/scene.hpp"
#include "qor_model/selected_field.hpp"
#include "qor_reactive/signal.hpp"

namespace qorapp::model {

class TypedName {
 public:
  TypedName(const Scene& scene, qor_reactive::Signal<std::uint64_t> id);

  std::string get() const { return field_.get(); }
  std::string get_untracked() const { return field_.get_untracked(); }
  void set(std::string name) const { field_.set(std::move(name)); }
  // One keystroke; the first of an edit holds the item's place.
  void set_text_grouped(std::string text) const;
  // The end of the edit: one undo step; the item keeps its held row.
  void set_text(std::string text) const;

 private:
  Scene scene_;
  qor_reactive::Signal<std::uint64_t> id_;
  qor_model::SelectedField<Item, std::string> field_;
};

}  // namespace qorapp::model
