// Content keyed by a value on the GTK backend: a new key puts the new content's widget in the
// window and takes the old one out.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "pieces_gui_support.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/structure/keyed_content.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/gui_environment.hpp"

namespace keyed_content_gui_test {
namespace {

using KeyedContentGui = qor_pieces_test::GtkTreeTest;

TEST_F(KeyedContentGui, ANewKeyReplacesTheWidgetsOnScreen) {
  auto key = qor_reactive::Signal<std::string>::create("Alpha");
  const qor_core::NodeId root =
      qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
  qor_pieces::keyed_content(
      [key] { return key.get(); },
      [](const std::string& text) { return qor_pieces_test::TextLabel(text).into_any(); })
      .build(root);
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return qor_pieces_test::shows_label(content_, "Alpha"); }));

  key.set("Beta");
  EXPECT_TRUE(qor_testing::pump_until([&] {
    return qor_pieces_test::shows_label(content_, "Beta") &&
           !qor_pieces_test::shows_label(content_, "Alpha");
  }));
}

}  // namespace
}  // namespace keyed_content_gui_test
