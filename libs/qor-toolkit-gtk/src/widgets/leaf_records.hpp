#pragma once

// What the leaf widgets keep per widget: their colours and CSS providers, texts, classes, choice
// lists, button contents and spinner sizes, and the CSS installed once per display. Per thread;
// built on first use and torn down with the thread's state (access after teardown panics). Main
// thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "backend/subject_records.hpp"
#include "qor/borrow_cell.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/color.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/props.hpp"

namespace qor_toolkit_gtk {

struct ChoiceList {
  std::vector<std::string> texts;
  std::vector<std::optional<std::string>> details;
  std::uint64_t word = 0;
};

// What a button shows: its label, icon and whether the icon stands alone.
struct ButtonContent {
  std::string label;
  std::optional<qor_core::ButtonIcon> icon;
  bool icon_only = false;
};

struct LeafRecords {
  static constexpr const char* kSlotName = "leaf records";

  LeafRecords();

  qor_contract::WidgetRecords<qor_core::Rgba> button_colors{"qor-widgets-button-colors",
                                                            qor_contract::OnUnmount::forget};
  // Removing an entry also takes its provider off the default display.
  qor_contract::WidgetRecords<qor_core::GRef<GtkCssProvider>> css_providers;
  qor_contract::WidgetRecords<int> spinners{"qor-widgets-spinners",
                                            qor_contract::OnUnmount::forget};
  qor_contract::ObjectRecords<std::string> widget_texts{"qor-backend-widget-texts",
                                                        qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<std::vector<std::string>> widget_classes{
      "qor-backend-widget-classes", qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<ChoiceList> choice_lists{"qor-backend-choice-lists",
                                                       qor_contract::OnUnmount::keep};
  qor_contract::ObjectRecords<ButtonContent> button_contents{"qor-backend-button-contents",
                                                             qor_contract::OnUnmount::keep};
  qor::BorrowCell<std::unordered_set<std::string>> installed_css;
  bool scroll_css_installed = false;
};

inline LeafRecords& leaf_records() { return subject_slot<LeafRecords>.get(); }

}  // namespace qor_toolkit_gtk
