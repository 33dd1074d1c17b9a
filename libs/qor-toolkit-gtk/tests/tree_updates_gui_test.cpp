// Update records travel from the tree to the real backend and change the native widget.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "delivered_events.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::tree_updates_gui_test {
namespace {

using qor_core::GRef;

std::string label_text(GObject* widget) { return gtk_label_get_text(GTK_LABEL(widget)); }
std::string button_title(GObject* widget) {
  // GTK returns null for a button without a label, and a std::string must not be built from null.
  const char* label = gtk_button_get_label(GTK_BUTTON(widget));
  return label != nullptr ? label : "";
}

// Creates a node of `kind` with `props`, hands it `update` through the tree, and answers what
// the node's widget shows afterwards.
template <class Props, class Update>
std::function<std::string(qor_core::Tree&)> road(const char* kind, Props props, Update update,
                                                 std::string (*shown)(GObject*)) {
  // Everything is captured by value, because the arguments are gone by the time the function runs.
  // Nothing happens until a tree is passed in, so the table of cases can be built before the tree.
  return [=](qor_core::Tree& tree) {
    const qor_core::NodeId node =
        qor_core::TreeStructure(tree).create_node(kind, props, nullptr, {}, true, false, {});
    qor_core::TreeNodeProps(tree).update_props(node, update, false);
    const std::optional<GRef<GObject>> widget = qor_core::TreeStructure(tree).native_handle(node);
    // A node without a widget yields a text that matches no expected value, so the case fails with
    // a readable message.
    return widget ? shown(widget->get()) : std::string("<no widget>");
  };
}

std::string switch_state(GObject* w) {
  return gtk_switch_get_active(GTK_SWITCH(w)) != FALSE ? "on" : "off";
}
// std::to_string prints six decimals, which is why the slider's 0.25 is expected as "0.250000".
std::string range_value(GObject* w) { return std::to_string(gtk_range_get_value(GTK_RANGE(w))); }
std::string entry_text(GObject* w) { return gtk_editable_get_text(GTK_EDITABLE(w)); }

TEST(TreeUpdates, RecordsTheTreeReadsReachTheWidget) {
  using namespace qor_core;
  // std::function hides the differing props and update types, so cases for different kinds of node
  // fit in one vector.
  struct Case {
    const char* name;
    std::function<std::string(Tree&)> run;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"label text",
       road("qor.label", LabelProps{"before"}, LabelUpdate{LabelUpdate::Text{"after"}}, label_text),
       "after"},
      {"label runs",
       road("qor.label", LabelProps{"before"}, LabelUpdate{LabelUpdate::TextAndRuns{"runs", {}}},
            label_text),
       "runs"},
      {"button title",
       road("qor.button", ButtonProps{"Before"}, ButtonUpdate{ButtonUpdate::Title{"After"}},
            button_title),
       "After"},
      {"toggle",
       road("qor.toggle", ToggleProps{}, ToggleUpdate{ToggleUpdate::On{true}}, switch_state), "on"},
      {"slider",
       road("qor.slider", SliderProps{}, SliderUpdate{SliderUpdate::Value{0.25}}, range_value),
       "0.250000"},
      {"text field",
       road("qor.text_field", TextFieldProps{}, TextFieldUpdate{TextFieldUpdate::Text{"typed"}},
            entry_text),
       "typed"},
  };
  // A new widget has a floating reference; ref_sink turns it into a real one, which adopt takes
  // over without adding another.
  GRef<GObject> content = GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(gtk_fixed_new())));
  Tree tree(std::make_unique<GtkBackend>(), content, 400, 300);
  // The cases share one tree, but each run creates its own node. A failing case is named and the
  // rest still run.
  for (const Case& c : cases) EXPECT_EQ(c.run(tree), c.expected) << c.name;
}

// A switch set from its bound value must not answer with a toggle: the piece would write the
// value back as the user's change. The user's own change of the switch is still sent.
TEST(TreeUpdates, ASwitchFollowsItsValueWithoutEchoingIt) {
  using namespace qor_core;
  // Collecting starts before the tree exists, so an event sent while the node is being created
  // would be seen too.
  const auto delivered = capture_delivered_events();
  GRef<GObject> content = GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(gtk_fixed_new())));
  Tree tree(std::make_unique<GtkBackend>(), content, 400, 300);
  const NodeId node = qor_core::TreeStructure(tree).create_node("qor.toggle", ToggleProps{},
                                                                nullptr, {}, true, false, {});
  const std::optional<GRef<GObject>> widget = qor_core::TreeStructure(tree).native_handle(node);
  ASSERT_TRUE(widget);
  GtkSwitch* toggle = GTK_SWITCH(widget->get());
  // Goes through the whole list at each call, so the result covers all toggles since the start of
  // the test.
  auto toggles = [&] {
    std::vector<bool> out;
    for (const auto& [target, event] : *delivered) {
      if (const auto* t = std::get_if<TreeEvent::Toggled>(&event.payload)) out.push_back(t->on);
    }
    return out;
  };

  // The values alternate so that the switch really changes, since setting the value it already has
  // would notify nobody. The last one leaves it on, which makes the switch to off below a change
  // as well.
  for (const bool on : {true, false, true}) {
    qor_core::TreeNodeProps(tree).update_props(node, ToggleUpdate{ToggleUpdate::On{on}}, false);
    EXPECT_EQ(gtk_switch_get_active(toggle) != FALSE, on);
  }
  // Checked after the three updates together: an echo from one of them would leave an entry.
  EXPECT_EQ(toggles(), std::vector<bool>{});

  // Set on the widget directly and not through the tree, so this change has to be reported.
  gtk_switch_set_active(toggle, FALSE);  // as a click on the switch does
  // Exactly one entry, off: the user's change is sent once and the earlier updates are still
  // absent.
  EXPECT_EQ(toggles(), std::vector<bool>{false});
  // Events from here on go to a fresh list, including anything sent while the tree is torn down.
  deliver_events_into(std::make_shared<Delivered>());
}

}  // namespace
}  // namespace qor_toolkit_gtk::tree_updates_gui_test
