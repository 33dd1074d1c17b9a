/*
 * Tests drive widgets through the backend's own create and update calls, naming each node by an id
 * they choose. SetUp connects the event list before the test body runs, so whatever a test
 * triggers can be read back from it afterwards.
 */
#pragma once
// A GTK backend whose events land in a list, for the structural widget tests.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "delivered_events.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk {

class StructureTest : public testing::Test {
 protected:
  // A derived fixture that overrides this must call it, or its events never reach events_.
  void SetUp() override { deliver_events_into(events_); }

  qor_core::GRef<GObject> create(std::string_view kind, qor::AnyRef props, std::uint64_t node) {
    return backend_.create_node_widgets(kind, props, node);
  }
  // A navigation page node's widget.
  qor_core::GRef<GObject> page(std::uint64_t node, std::string title,
                               qor_core::NavPageRole role = qor_core::NavPageRole::SectionPage,
                               std::uint32_t section = 0) {
    return create("qor.nav_page", qor_core::NavPageProps{std::move(title), role, section}, node);
  }
  void command(const qor_core::GRef<GObject>& nav, qor_core::NavCommand::Change change) {
    // The command travels as the props of an ordinary node update, aimed at an existing nav
    // widget.
    backend_.update_node_widgets(nav.get(), qor_core::NativeKind::Nav, "qor.nav",
                                 qor_core::NavCommand{std::move(change)}, nullptr);
  }

  GtkBackend backend_;
  // GoogleTest builds a new fixture for each test, so no test sees the list of another.
  std::shared_ptr<Delivered> events_ = std::make_shared<Delivered>();
};

// Borrowed: the pointer adds no reference, so keep ref alive while using it.
inline GtkWidget* widget_of(const qor_core::GRef<GObject>& ref) { return GTK_WIDGET(ref.get()); }

}  // namespace qor_toolkit_gtk
