#pragma once
// `TypedName`: the form's Name, bound to the name of the item a signal names. Its typing holds
// the item's place in the Items list (`Scene::typing`) from the first keystroke until the edit
// ends (Enter, the focus leaving, the form going, or an undo closing it), so a name the search
// stops finding leaves the list only then.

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
  // The end of the edit: the item is filtered by its new name from this write on.
  void set_text(std::string text) const;

 private:
  Scene scene_;
  qor_reactive::Signal<std::uint64_t> id_;
  qor_model::SelectedField<Item, std::string> field_;
};

}  // namespace qorapp::model
