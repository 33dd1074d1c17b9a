#pragma once
// The fixture of the GUI tests: a real Tree on the GTK backend, its main content a GtkFixed in a
// window, and an owner to build in whose disposal the fixture controls.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qor/thread_slot.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qor_pieces_test {

// How the fixture sets the tree up.
struct GtkTreeShape {
  int width = 400;
  int height = 300;
  // Gives the window the tree's size as its default size.
  bool size_window = false;
  // Sends native events along the application's road into the tree.
  bool native_events = true;
};

class GtkTreeTest : public testing::Test {
 protected:
  explicit GtkTreeTest(GtkTreeShape shape = {}) : shape_(shape) {}

  void SetUp() override {
    window_ = gtk_window_new();
    if (shape_.size_window) {
      gtk_window_set_default_size(GTK_WINDOW(window_), shape_.width, shape_.height);
    }
    content_ = gtk_fixed_new();
    gtk_window_set_child(GTK_WINDOW(window_), content_);
    auto backend = std::make_unique<qor_toolkit_gtk::GtkBackend>();
    backend->set_main_content(content_);
    if (shape_.native_events) {
      backend->set_event_sink(qor::share_fn<void(std::uint64_t, qor_core::TreeEvent)>(
          [](std::uint64_t node, qor_core::TreeEvent event) {
            qor_core::on_native_event(node, std::move(event));
          }));
    }
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), qor_core::GRef<GObject>::retain(G_OBJECT(content_)), shape_.width,
        shape_.height));
    qor_core::install_reactive_hooks();
    owner_ = qor_reactive::create_child_owner();
  }
  void TearDown() override {
    qor_reactive::dispose_owner(owner_);
    qor_core::install_tree(nullptr);
    gtk_window_destroy(GTK_WINDOW(window_));
    qor::reset_thread_state_for_tests();
  }

  static GtkWidget* widget_of(qor_core::NodeId node) {
    std::optional<qor_core::GRef<GObject>> handle = qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).native_handle(node); });
    return handle ? GTK_WIDGET(handle->get()) : nullptr;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  qor_reactive::OwnerKey owner_;

 private:
  GtkTreeShape shape_;
};

// The fixture of the GUI tests that need an application window: its header bar takes the
// toolbars, and the window is the one the window's commands act on.
class AppWindowTest : public testing::Test {
 protected:
  AppWindowTest(const char* app_id, int width, int height)
      : app_id_(app_id), width_(width), height_(height) {}

  void SetUp() override {
    app_ = qor_testing::registered_test_application(app_id_);
    qor_core::AppDescription description;
    shell_ = qor_toolkit_gtk::create_application_window(app_.get(), description, false, 0);
    auto backend = qor_toolkit_gtk::make_main_backend({}, shell_.content);
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), qor_core::GRef<GObject>::retain(G_OBJECT(shell_.content)), width_,
        height_));
    qor_core::install_reactive_hooks();
    owner_ = qor_reactive::create_child_owner();
  }
  void TearDown() override {
    qor_reactive::dispose_owner(owner_);
    qor_core::install_tree(nullptr);
    if (shell_.window != nullptr) gtk_window_destroy(GTK_WINDOW(shell_.window));
    qor::reset_thread_state_for_tests();
  }

  const char* app_id_;
  int width_;
  int height_;
  qor_core::GRef<GtkApplication> app_;
  qor_toolkit_gtk::ApplicationWindow shell_;
  qor_reactive::OwnerKey owner_;
};

// A plain label piece showing `text`.
class TextLabel : public qor_pieces::Decoratable<TextLabel> {
 public:
  explicit TextLabel(std::string text) : text_(std::move(text)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && {
    return qor_core::add_native_node(parent, "qor.label", qor_core::LabelProps{std::move(text_)},
                                     {});
  }

 private:
  std::string text_;
};

// The first widget under `widget` (itself included) that `test` accepts.
template <class F>
GtkWidget* find_widget(GtkWidget* widget, const F& test) {
  if (widget == nullptr) return nullptr;
  if (test(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = find_widget(child, test)) return found;
  }
  return nullptr;
}

// Whether a label under `root` that is in a parent shows `text`.
inline bool shows_label(GtkWidget* root, const std::string& text) {
  return find_widget(root, [&](GtkWidget* w) {
           return GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w)) &&
                  gtk_widget_get_parent(w) != nullptr;
         }) != nullptr;
}

}  // namespace qor_pieces_test
