#pragma once

// The settings benchmarks' tree: a GTK backend with only the given renderers, drawing into a
// GtkFixed of the given size, installed on this thread with the reactive hooks.

#include <gtk/gtk.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "qor_contract/renderer_registration.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_bench {

struct SettingsTree {
  qor_core::GRef<GtkWidget> content;
  qor_core::NodeId root;
};

inline SettingsTree install_settings_tree(
    std::initializer_list<qor_contract::RendererRegistration> registrations, int width,
    int height) {
  qor_contract::RendererRegistry renderers;
  for (const qor_contract::RendererRegistration& registration : registrations) {
    renderers.emplace(registration.kind, registration);
  }
  auto content = qor_core::GRef<GtkWidget>::retain(gtk_fixed_new());
  qor_core::install_tree(std::make_unique<qor_core::Tree>(
      std::make_unique<qor_toolkit_gtk::GtkBackend>(std::move(renderers)),
      qor_core::GRef<GObject>::retain(G_OBJECT(content.get())), width, height));
  qor_core::install_reactive_hooks();
  const qor_core::NodeId root = qor_core::with_tree(
      [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).root(); });
  return {std::move(content), root};
}

}  // namespace qor_bench
