#pragma once
// Loom's main window on real widgets: an element tree on the GTK backend with the settings
// renderers, English texts, private folders, and an owner for what a test builds under the root.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app.hpp"
#include "app_root.hpp"
#include "model/scene.hpp"
#include "qor/thread_slot.hpp"
#include "qor_app/run.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_localization/localization.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/embedded_images.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/language_follow.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"
#include "window_content.hpp"

namespace qorapp::test_support {

// The widgets of `type` at and under `top`, depth first.
inline void collect_widgets(GtkWidget* top, GType type, std::vector<GtkWidget*>& out) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(top, type)) out.push_back(top);
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    collect_widgets(child, type, out);
  }
}
inline std::vector<GtkWidget*> widgets_of_type(GtkWidget* top, GType type) {
  std::vector<GtkWidget*> out;
  collect_widgets(top, type, out);
  return out;
}

// Loom's stored list of `count` items named "Item 1" to "Item <count>", as the store keeps it.
inline std::string numbered_items(int count) {
  std::string items = "[";
  for (int i = 1; i <= count; ++i) {
    items += (i > 1 ? "," : "") + std::string("[") + std::to_string(i) + ",\"Item " +
             std::to_string(i) + "\",false,\"Note\",\"Blue\"]";
  }
  return items + "]";
}

// The list row around the label titled `title`: the label's ancestor the list view holds.
inline GtkWidget* list_row_titled(GtkWidget* top, std::string_view title) {
  for (GtkWidget* label : widgets_of_type(top, GTK_TYPE_LABEL)) {
    if (gtk_label_get_text(GTK_LABEL(label)) != title) continue;
    for (GtkWidget* at = label; at != nullptr; at = gtk_widget_get_parent(at)) {
      if (GTK_IS_LIST_VIEW(gtk_widget_get_parent(at))) return at;
    }
  }
  return nullptr;
}

// The widget of the element with the id; none without the element or its widget.
inline GtkWidget* element_widget(const qor_core::ElementIdDecl& id) {
  return qor_core::with_tree([&](qor_core::Tree& tree) -> GtkWidget* {
    const std::optional<qor_core::NodeId> node =
        qor_core::TreeElementIds(tree).find_by_element_id(id.id);
    if (!node) return nullptr;
    const auto widget = qor_core::TreeStructure(tree).native_handle(*node);
    return widget ? GTK_WIDGET(widget->get()) : nullptr;
  });
}

class LoomWindowTest : public testing::Test {
 protected:
  explicit LoomWindowTest(std::string app_id) : app_id_(std::move(app_id)) {}

  void SetUp() override {
    home_.use_as_app_dirs();
    if (locale_variable_) {
      env_.set("QOR_LOCALE", *locale_variable_);
    } else {
      env_.unset("QOR_LOCALE");
    }
    qor_core::set_toolkit_name("gtk");
    const auto catalogs = app_catalogs();
    qor_localization::install_app_catalogs("en", catalogs);
    // As the run sequence does: the direction it starts with, which GTK takes on and which then
    // follows the language.
    qor_app::set_start_layout_direction(qor_localization::locale_signal().get_untracked());
    qor_toolkit_gtk::follow_language();
    // As the run sequence does: Loom's pictures come from inside the program.
    qor_toolkit_gtk::register_embedded_images(build_app_description().images);
    app_ = qor_testing::registered_test_application(app_id_);
    g_application_set_default(G_APPLICATION(app_.get()));
    main_ = qor_toolkit_gtk::create_application_window(app_.get(), qor_core::AppDescription{},
                                                       false, qor_core::kWindowRootBits);
    auto backend = qor_toolkit_gtk::make_main_backend(
        qor_contract::build_renderer_registry(qor_piece_settings::renderer_registrations()),
        main_.content);
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), qor_core::GRef<GObject>::retain(G_OBJECT(main_.content)), 960, 640));
    qor_core::install_reactive_hooks();
    qor_toolkit_gtk::install_edit_command_handler();
    owner_ = qor_reactive::create_owner_under(qor_reactive::root_owner());
  }
  void TearDown() override {
    qor_reactive::dispose_owner(owner_);
    // The writer thread is done before the private folders and their variables go.
    qor_app::flush_saves();
    qor_core::install_tree(nullptr);
    qor::reset_thread_state_for_tests();
    g_application_set_default(nullptr);
    qor_testing::destroy_application_windows(app_.get());
  }

  // Gives the root the handler the run sequence gives the main window's, so that it follows the
  // window's size as the running program's does: the content is laid out at the window's width
  // and the navigation arranges its panes for it. Answers the root.
  static qor_core::NodeId root_following_window_size() {
    const qor_core::NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    qor_core::with_tree([root](qor_core::Tree& tree) {
      qor_core::TreeHandlers(tree).add_handler(
          root,
          qor::share_fn<void(const qor_core::TreeEvent&)>(
              [root](const qor_core::TreeEvent& event) { qor_app::on_window_event(root, event); }));
    });
    return root;
  }

  // Loom's navigation open on Items with `selected` chosen, built under the root and shown.
  RootContent show_items(std::optional<std::uint64_t> selected) {
    RootContent content = qor_reactive::with_owner(owner_, [&] {
      RootContent prepared = prepare_root_content();
      prepared.scene.section.set(model::section_value(model::Section::Items));
      prepared.scene.selected.set(selected);
      loom_nav(prepared.scene, nullptr).build(qor_core::with_tree([](qor_core::Tree& t) {
        return qor_core::TreeStructure(t).root();
      }));
      return prepared;
    });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(main_.window));
    return content;
  }

  // Items holding `count` numbered items (`numbered_items`), `selected` chosen, in a 960 x 640
  // window, shown once "Item 1" is drawn. A blinking text cursor and GTK's own style transitions
  // (a focus ring or a hovered row fading in for a fifth of a second, started by whatever focus
  // or pointer moves on a busy display) draw frames of their own, whatever the change: both are
  // off, for tests that count frames.
  RootContent show_numbered_items_still(int count, std::optional<std::uint64_t> selected) {
    EXPECT_TRUE(qor_part_preferences::prefs_set(model::kItemsKey, numbered_items(count)));
    gtk_window_set_default_size(GTK_WINDOW(main_.window), 960, 640);
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, "gtk-enable-animations",
                 FALSE, nullptr);
    RootContent content = show_items(selected);
    EXPECT_TRUE(qor_testing::pump_until([&] {
      GtkWidget* row = list_row_titled(GTK_WIDGET(main_.window), "Item 1");
      return row != nullptr && gtk_widget_is_drawable(row);
    }));
    qor_reactive::drain_effects();
    return content;
  }

  std::string app_id_;
  // What QOR_LOCALE asks for as the test starts; none leaves it unset.
  std::optional<std::string> locale_variable_ = "en";
  qor_testing::TempDir home_;
  qor_testing::ScopedEnv env_;
  qor_core::GRef<GtkApplication> app_;
  qor_toolkit_gtk::ApplicationWindow main_;
  qor_reactive::OwnerKey owner_;
};

}  // namespace qorapp::test_support
