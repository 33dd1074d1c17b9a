// Pickers follow their option lists and selection without echoing the change back.
#include <algorithm>

#include "qor/thread_slot.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "toolbar/toolbar_widgets.hpp"
#include "widgets/widget_sync.hpp"

namespace qor_toolkit_gtk {
namespace {

struct PickerState {
  qor_contract::WidgetRecords<PickerRecord> pickers{"qor-widgets-pickers",
                                                    qor_contract::OnUnmount::forget};
};

// Each thread gets its own registry, so a picker is found only on the thread that registered it.
thread_local constinit qor::ThreadSlot<PickerState> t_pickers{"picker registry"};

// In GTK 4 GtkCheckButton is no GtkToggleButton, so the instance's type decides which getter
// applies; anything that is not a toggle button is taken for a check button.
bool button_active(const qor_core::GRef<GtkWidget>& button) {
  GtkWidget* object = button.get();
  if (GTK_IS_TOGGLE_BUTTON(object)) return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(object));
  return gtk_check_button_get_active(GTK_CHECK_BUTTON(object));
}

void set_button_active(const qor_core::GRef<GtkWidget>& button, bool active) {
  GtkWidget* object = button.get();
  if (GTK_IS_TOGGLE_BUTTON(object)) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(object), active);
  } else {
    gtk_check_button_set_active(GTK_CHECK_BUTTON(object), active);
  }
}

void set_button_label(const qor_core::GRef<GtkWidget>& button, const std::string& label) {
  GtkWidget* object = button.get();
  if (GTK_IS_TOGGLE_BUTTON(object)) {
    gtk_button_set_label(GTK_BUTTON(object), label.c_str());
  } else {
    gtk_check_button_set_label(GTK_CHECK_BUTTON(object), label.c_str());
  }
}

// Takes the button out of its group, so the buttons that stay are no longer linked to one that is
// about to be removed.
void leave_group(const qor_core::GRef<GtkWidget>& button) {
  GtkWidget* object = button.get();
  if (GTK_IS_TOGGLE_BUTTON(object)) {
    gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(object), nullptr);
  } else {
    gtk_check_button_set_group(GTK_CHECK_BUTTON(object), nullptr);
  }
}

// A new option button of the group's kind, joined to the group of `first` when there is one.
qor_core::GRef<GtkWidget> new_option_button(bool toggles, GtkWidget* first,
                                            const std::string& label) {
  GtkWidget* button = nullptr;
  if (toggles) {
    button = gtk_toggle_button_new_with_label(label.c_str());
    if (first != nullptr) {
      gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button), GTK_TOGGLE_BUTTON(first));
    }
  } else {
    button = gtk_check_button_new_with_label(label.c_str());
    if (first != nullptr) {
      gtk_check_button_set_group(GTK_CHECK_BUTTON(button), GTK_CHECK_BUTTON(first));
    }
  }
  return qor_core::GRef<GtkWidget>::retain(button);
}

// Replaces the whole model and carries the selected position over, cut to the last option:
// position 4 with three new options becomes 2. With nothing selected before, the last option is
// chosen, as the "none" position is the largest guint.
void sync_drop_down(GtkDropDown* drop_down, const std::vector<std::string>& options) {
  // Read before the model changes, since a new model resets the selection.
  const guint remembered = gtk_drop_down_get_selected(drop_down);  // none: larger than any
  std::vector<const char*> strings;
  strings.reserve(options.size() + 1);
  for (const std::string& option : options) strings.push_back(option.c_str());
  // gtk_string_list_new reads up to a null pointer and copies the strings, so the pointers need to
  // live only until it returns.
  strings.push_back(nullptr);
  const auto model = qor_core::GRef<GtkStringList>::adopt(gtk_string_list_new(strings.data()));
  gtk_drop_down_set_model(drop_down, G_LIST_MODEL(model.get()));
  // Without options, size() - 1 would wrap around to a huge position.
  if (!options.empty()) {
    gtk_drop_down_set_selected(drop_down,
                               std::min<guint>(remembered, static_cast<guint>(options.size() - 1)));
  }
}

void sync_buttons(GtkWidget* picker, PickerRecord& record,
                  const std::vector<std::string>& options) {
  // The kind of the buttons there are; a group left without buttons keeps the kind it was
  // built with, so that options given later show again.
  const bool toggles =
      !record.toggle_buttons.empty() || (record.check_buttons.empty() && record.toggle_style);
  std::vector<qor_core::GRef<GtkWidget>>& buttons =
      toggles ? record.toggle_buttons : record.check_buttons;
  GtkBox* container = GTK_IS_BOX(picker) ? GTK_BOX(picker) : nullptr;
  if (buttons.empty() && container == nullptr) return;  // nowhere to put a first button
  // The active button is looked up before labels and buttons change, as removing it below would
  // lose the position.
  const auto active = std::find_if(buttons.begin(), buttons.end(), &button_active);
  const bool was_active = active != buttons.end();
  const std::size_t remembered =
      was_active ? static_cast<std::size_t>(active - buttons.begin()) : 0;

  // Existing buttons are relabelled in place and keep their handlers. A new button gets index j,
  // which equals buttons.size() at that moment, so the index it reports matches its place in the
  // list.
  for (std::size_t j = 0; j < options.size(); ++j) {
    if (j < buttons.size()) {
      set_button_label(buttons[j], options[j]);
      continue;
    }
    // The first button starts the group, and later ones join it through the front button, so
    // activating one clears the others.
    qor_core::GRef<GtkWidget> button =
        new_option_button(toggles, buttons.empty() ? nullptr : buttons.front().get(), options[j]);
    connect_picker_option(button.get(), record.node, j, record.syncing);
    if (container != nullptr) gtk_box_append(container, button.get());
    buttons.push_back(std::move(button));
  }
  if (container != nullptr) {
    // Surplus goes from the end, so the indexes captured by the remaining buttons' handlers stay
    // right. The local reference keeps the button alive while the box lets go of it.
    while (buttons.size() > options.size()) {
      qor_core::GRef<GtkWidget> surplus = std::move(buttons.back());
      buttons.pop_back();
      leave_group(surplus);
      if (gtk_widget_get_parent(surplus.get()) == GTK_WIDGET(container)) {
        gtk_box_remove(container, surplus.get());
      }
    }
  }
  // Active button 4 with three options left gives 2; with no button active before, the first is
  // activated.
  const std::size_t target =
      was_active && !options.empty() ? std::min(remembered, options.size() - 1) : 0;
  if (target < buttons.size()) set_button_active(buttons[target], true);
}

}  // namespace

qor_contract::WidgetRecords<PickerRecord>& picker_registry() { return t_pickers.get().pickers; }

void connect_picker_option(GtkWidget* button, std::uint64_t node, std::size_t index,
                           const std::shared_ptr<bool>& syncing) {
  // Switching options in a group toggles two buttons, the one left and the one chosen; dropping
  // the inactive one gives a single event. The lambda shares ownership of the flag, so it stays
  // valid even after the record is gone.
  const auto report = [node, index, syncing](bool active) {
    if (*syncing || !active) return;
    emit_event(node, qor_core::TreeEvent::Selected{index});
  };
  if (GTK_IS_TOGGLE_BUTTON(button)) {
    qor_core::connect(button, "toggled", [report](GtkToggleButton* toggled) {
      report(gtk_toggle_button_get_active(toggled));
    });
  } else {
    qor_core::connect(button, "toggled", [report](GtkCheckButton* toggled) {
      report(gtk_check_button_get_active(toggled));
    });
  }
}

bool sync_choice_group(GtkWidget* picker, const std::vector<std::string>& options) {
  // Buttons are created and changed without holding the registry: their handlers may run.
  auto record = picker_registry().lookup(picker);
  if (!record) return false;
  {
    SyncFlagScope scope(record->syncing);
    if (record->drop_down) {
      sync_drop_down(record->drop_down.get(), options);
    } else {
      sync_buttons(picker, *record, options);
    }
  }
  (void)picker_registry().update(picker, [&](PickerRecord& stored) {
    // The record above is a copy, so buttons added or removed there reach the registry only here;
    // otherwise the next call would start from the old lists.
    stored.toggle_buttons = std::move(record->toggle_buttons);
    stored.check_buttons = std::move(record->check_buttons);
  });
  return true;
}

bool sync_toggle_active(GtkWidget* picker, std::uint64_t index) {
  const auto record = picker_registry().lookup(picker);
  if (!record) return false;
  SyncFlagScope scope(record->syncing);
  if (record->drop_down) {
    GtkDropDown* drop_down = record->drop_down.get();
    if (gtk_drop_down_get_selected(drop_down) != index) {
      // The cut keeps a large index from wrapping: 4294967296 cast directly would be option 0.
      gtk_drop_down_set_selected(drop_down,
                                 static_cast<guint>(std::min<std::uint64_t>(index, G_MAXUINT)));
    }
  } else if (index < record->toggle_buttons.size()) {
    set_button_active(record->toggle_buttons[index], true);
  } else if (index < record->check_buttons.size()) {
    set_button_active(record->check_buttons[index], true);
  }
  return true;
}

NativeState describe_native_state(GtkWidget* picker) {
  const auto record = picker_registry().lookup(picker);
  if (!record) return {};
  const NativeState none{NativeState::Kind::NoSelection, {}};
  if (record->drop_down) {
    gpointer item = gtk_drop_down_get_selected_item(record->drop_down.get());
    if (item == nullptr || !GTK_IS_STRING_OBJECT(item)) return none;
    return {NativeState::Kind::Selected, gtk_string_object_get_string(GTK_STRING_OBJECT(item))};
  }
  const auto& buttons =
      record->toggle_buttons.empty() ? record->check_buttons : record->toggle_buttons;
  const auto active = std::find_if(buttons.begin(), buttons.end(), &button_active);
  if (active == buttons.end()) return none;
  const char* label = GTK_IS_TOGGLE_BUTTON(active->get())
                          ? gtk_button_get_label(GTK_BUTTON(active->get()))
                          : gtk_check_button_get_label(GTK_CHECK_BUTTON(active->get()));
  // A std::string cannot be built from a null pointer, so a button without a label reports no
  // selection.
  if (label == nullptr) return none;
  return {NativeState::Kind::Selected, label};
}

}  // namespace qor_toolkit_gtk
