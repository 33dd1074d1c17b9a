/*
 * Provides a base fixture for tree tests on top of the headless app, where each helper enters the
 * installed tree through `tree()`, does one step and returns.
 */
#pragma once
// Helpers of the element-tree tests: node creation in one line and a tree reached directly.

#include <string_view>

#include "qor_core/layout.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_testing/headless_app.hpp"

namespace qor_core_test {

class TreeFixture : public qor_testing::HeadlessApp {
 protected:
  // Runs `f` with the installed tree.
  template <class F>
  auto tree(F&& f) {
    return qor_core::with_tree(std::forward<F>(f));
  }
  // Creates a node with a widget. It isn't attached to anything until `append` is called, and it
  // gets label props whatever its kind unless others are passed.
  qor_core::NodeId native(std::string_view kind, qor::AnyRef props = qor_core::LabelProps{}) {
    return tree([&](qor_core::Tree& t) {
      return qor_core::TreeStructure(t).create_node(kind, props, nullptr, {}, true, false, {});
    });
  }
  // Creates a node without a widget, which is no relayout boundary either.
  qor_core::NodeId plain(std::string_view kind = "qor.layout") {
    return tree([&](qor_core::Tree& t) {
      return qor_core::TreeStructure(t).create_node(kind, qor_core::LabelProps{}, nullptr, {},
                                                    false, false, {});
    });
  }
  qor_core::NodeId root() {
    return tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
  }
  void append(qor_core::NodeId parent, qor_core::NodeId child) {
    tree([&](qor_core::Tree& t) { qor_core::TreeStructure(t).append_child(parent, child); });
  }
};

}  // namespace qor_core_test
