// Pickers and text areas follow their props by changing only what differs, without reporting
// their own changes back as user actions.
#include "delivered_events.hpp"
#include "widgets/widget_sync.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "widgets/text_area_sizing.hpp"

namespace qor_toolkit_gtk::widget_sync_gui_test {
namespace {

using qor_core::GRef;
using qor_core::TreeEvent;
using Labels = std::vector<std::string>;
// The node id put in the picker records and passed to the button handlers; a reported event is
// expected to carry it.
constexpr std::uint64_t kNode = 77;

class WidgetSync : public testing::Test {
 protected:
  // Routes reported events into this test's own list, so an empty list means that nothing was
  // reported.
  void SetUp() override { deliver_events_into(events_); }

  // A box of toggle (or check) buttons registered as a picker, with `selected` active.
  GtkWidget* button_picker(const Labels& labels, std::optional<std::size_t> selected,
                           bool toggles = true) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // The box has no parent, so this reference is what keeps it alive until the fixture goes away.
    kept_.push_back(GRef<GObject>::retain(G_OBJECT(box)));
    PickerRecord record;
    record.node = kNode;
    for (std::size_t j = 0; j < labels.size(); ++j) {
      GtkWidget* button = toggles ? gtk_toggle_button_new_with_label(labels[j].c_str())
                                  : gtk_check_button_new_with_label(labels[j].c_str());
      // One of the two lists is filled, according to the kind of button; the other stays empty.
      auto& list = toggles ? record.toggle_buttons : record.check_buttons;
      // Later buttons join the group of the first one, which makes them exclusive: activating one
      // turns off the one that was on.
      if (!list.empty()) {
        if (toggles) {
          gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button),
                                      GTK_TOGGLE_BUTTON(list.front().get()));
        } else {
          gtk_check_button_set_group(GTK_CHECK_BUTTON(button),
                                     GTK_CHECK_BUTTON(list.front().get()));
        }
      }
      // Done before the handler is connected, so the starting selection is not reported. With no
      // selection the comparison fails for each index and no button is turned on.
      if (selected == j) {
        toggles ? gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE)
                : gtk_check_button_set_active(GTK_CHECK_BUTTON(button), TRUE);
      }
      // The handler is given the option's index and the record's syncing flag. This must come
      // before the record is moved into the registry below.
      connect_picker_option(button, kNode, j, record.syncing);
      gtk_box_append(GTK_BOX(box), button);
      list.push_back(GRef<GtkWidget>::retain(button));
    }
    picker_registry().insert(box, std::move(record));
    return box;
  }

  GtkWidget* drop_down_picker(const Labels& labels) {
    std::vector<const char*> strings;
    for (const auto& label : labels) strings.push_back(label.c_str());
    // The string list reads up to a null entry, so the terminator is needed even without labels,
    // where it gives an empty list.
    strings.push_back(nullptr);
    // The drop-down takes over the reference to the new string list, so the list is not released
    // here.
    GtkWidget* drop_down =
        gtk_drop_down_new(G_LIST_MODEL(gtk_string_list_new(strings.data())), nullptr);
    kept_.push_back(GRef<GObject>::retain(G_OBJECT(drop_down)));
    PickerRecord record;
    record.node = kNode;
    // No change handler is connected for this kind, so the drop-down test looks at the selected
    // text and not at events.
    record.drop_down = GRef<GtkDropDown>::retain(GTK_DROP_DOWN(drop_down));
    picker_registry().insert(drop_down, std::move(record));
    return drop_down;
  }

  static Labels labels_of(GtkWidget* box) {
    Labels labels;
    for (GtkWidget* child = gtk_widget_get_first_child(box); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      // In GTK 4 a toggle button is a GtkButton but a check button is not, so each needs its own
      // label getter.
      labels.emplace_back(GTK_IS_TOGGLE_BUTTON(child)
                              ? gtk_button_get_label(GTK_BUTTON(child))
                              : gtk_check_button_get_label(GTK_CHECK_BUTTON(child)));
    }
    return labels;
  }
  static NativeState selected(std::string text) {
    return {NativeState::Kind::Selected, std::move(text)};
  }

  std::shared_ptr<Delivered> events_ = std::make_shared<Delivered>();
  std::vector<GRef<GObject>> kept_;
};

TEST_F(WidgetSync, SameLabelsKeepTheSelectionQuietly) {
  GtkWidget* picker = button_picker({"a", "b", "c"}, 1);
  // True although nothing differs: the result tells that the picker was found, not that something
  // changed.
  EXPECT_TRUE(sync_choice_group(picker, {"a", "b", "c"}));
  EXPECT_EQ(describe_native_state(picker), selected("b"));
  EXPECT_TRUE(events_->empty());
}

TEST_F(WidgetSync, ShrinkingAndGrowingButtonGroups) {
  for (bool toggles : {true, false}) {
    events_->clear();
    GtkWidget* picker = button_picker({"a", "b", "c", "d"}, 3, toggles);
    // Option 3 was selected and only indices 0 and 1 remain, so the selection falls back to the
    // last one left, now labelled "y".
    EXPECT_TRUE(sync_choice_group(picker, {"x", "y"}));
    EXPECT_EQ(labels_of(picker), (Labels{"x", "y"}));
    EXPECT_EQ(describe_native_state(picker), selected("y"));

    // New buttons join the group after the existing ones and report the user's choice.
    EXPECT_TRUE(sync_choice_group(picker, {"x", "y", "z"}));
    EXPECT_EQ(labels_of(picker), (Labels{"x", "y", "z"}));
    EXPECT_EQ(describe_native_state(picker), selected("y"));
    // Checked before the next activation, so that events from the two syncs cannot be mistaken for
    // the user's.
    EXPECT_TRUE(events_->empty());
    GtkWidget* last = gtk_widget_get_last_child(picker);
    // Setting the state outside a sync stands for a user's click. It turns "z" on and "y" off, yet
    // one event is expected, for the newly chosen index 2.
    toggles ? gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(last), TRUE)
            : gtk_check_button_set_active(GTK_CHECK_BUTTON(last), TRUE);
    EXPECT_EQ(describe_native_state(picker), selected("z"));
    EXPECT_EQ(*events_, (Delivered{{kNode, TreeEvent::Selected{2}}})) << toggles;
  }
}

TEST_F(WidgetSync, AGroupWithoutSelectionSelectsTheFirst) {
  GtkWidget* picker = button_picker({"a", "b"}, std::nullopt);
  EXPECT_EQ(describe_native_state(picker), (NativeState{NativeState::Kind::NoSelection, {}}));
  // With nothing to carry over, growing the group picks index 0, and this choice is also made
  // without an event.
  EXPECT_TRUE(sync_choice_group(picker, {"a", "b", "c"}));
  EXPECT_EQ(describe_native_state(picker), selected("a"));
  EXPECT_TRUE(events_->empty());
}

TEST_F(WidgetSync, DropDowns) {
  GtkWidget* empty = drop_down_picker({});
  // An empty drop-down has no selected position. Once filled it shows the last option, unlike a
  // button group without a selection, which takes the first.
  EXPECT_TRUE(sync_choice_group(empty, {"red", "green", "blue"}));
  EXPECT_EQ(describe_native_state(empty), selected("blue"));

  GtkWidget* picker = drop_down_picker({"a", "b", "c", "d"});
  gtk_drop_down_set_selected(GTK_DROP_DOWN(picker), 3);
  // Index 3 no longer exists among two options, so the selection moves to index 1, "y".
  EXPECT_TRUE(sync_choice_group(picker, {"x", "y"}));
  EXPECT_EQ(describe_native_state(picker), selected("y"));
  // Selecting by index goes through the same function for drop-downs as for button groups.
  EXPECT_TRUE(sync_toggle_active(picker, 0));
  EXPECT_EQ(describe_native_state(picker), selected("x"));
}

TEST_F(WidgetSync, ToggleActiveByIndex) {
  GtkWidget* picker = button_picker({"a", "b", "c"}, 0);
  EXPECT_TRUE(sync_toggle_active(picker, 2));
  EXPECT_EQ(describe_native_state(picker), selected("c"));
  EXPECT_TRUE(sync_toggle_active(picker, 9));  // beyond the buttons: nothing changes
  EXPECT_EQ(describe_native_state(picker), selected("c"));
  EXPECT_TRUE(events_->empty());
}

TEST_F(WidgetSync, WidgetsWithoutRecords) {
  GtkWidget* plain = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  kept_.push_back(GRef<GObject>::retain(G_OBJECT(plain)));
  // False means that the widget has no record, which differs from an index beyond the buttons,
  // where the sync still returns true.
  EXPECT_FALSE(sync_choice_group(plain, {"a"}));
  EXPECT_FALSE(sync_toggle_active(plain, 0));
  EXPECT_EQ(describe_native_state(plain), NativeState{});
  EXPECT_FALSE(sync_text_view(plain, {qor_core::TextAreaUpdate::Text{"x"}}));
  EXPECT_EQ(text_area_text(plain), std::nullopt);
  EXPECT_EQ(measure_clamped(plain, {}), std::nullopt);
}

// A text area: a scrolled window around its view, registered with its line limits.
class TextAreaSync : public WidgetSync {
 protected:
  void SetUp() override {
    // The base set-up comes first so that events are already routed when the text area is built.
    WidgetSync::SetUp();
    area_ = gtk_scrolled_window_new();
    kept_.push_back(GRef<GObject>::retain(G_OBJECT(area_)));
    view_ = gtk_text_view_new();
    // A text view scrolls by itself, so it becomes the direct child, with no viewport in between.
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(area_), view_);
    TextAreaRecord record;
    record.view = GRef<GtkWidget>::retain(view_);
    // With 20 per line, 2 to 5 lines span 40 to 100; the height cases below build on these
    // numbers.
    record.line_height = 20;
    record.min_lines = 2;
    record.max_lines = 5;
    // The flag is shared with the record. It has to be copied here, because the record is moved
    // into the registry on the next line.
    syncing_ = record.syncing;
    text_area_registry().insert(area_, std::move(record));
    // What the buffer reports, and whether the syncing flag was up when it did.
    qor_core::connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_)), "changed",
                      [this](GtkTextBuffer*) { changes_.push_back(*syncing_); });
  }

  // Borrowed pointers: the reference in kept_ holds the scrolled window, and the window and the
  // record hold the view.
  GtkWidget* area_ = nullptr;
  GtkWidget* view_ = nullptr;
  std::shared_ptr<bool> syncing_;
  std::vector<bool> changes_;
};

TEST_F(TextAreaSync, EqualTextLeavesTheBufferAlone) {
  using Text = qor_core::TextAreaUpdate::Text;
  EXPECT_TRUE(sync_text_view(area_, {Text{"hello"}}));
  // One change, made while the flag was up; the flag must be down again once the sync returns, or
  // later typing would pass for a sync.
  EXPECT_EQ(changes_, std::vector<bool>{true});
  EXPECT_FALSE(*syncing_);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_));
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer, &at, 2);
  // Rewriting the text would move the insertion mark, so a cursor still at offset 2 shows that the
  // second sync left the buffer untouched.
  gtk_text_buffer_place_cursor(buffer, &at);

  EXPECT_TRUE(sync_text_view(area_, {Text{"hello"}}));
  EXPECT_EQ(changes_.size(), 1u);
  GtkTextIter cursor;
  gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
  EXPECT_EQ(gtk_text_iter_get_offset(&cursor), 2);
  EXPECT_EQ(text_area_text(area_), "hello");

  // An update may carry just one property; this one changes editability and brings no text.
  EXPECT_TRUE(sync_text_view(area_, {qor_core::TextAreaUpdate::Editable{false}}));
  EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(view_)));
}

TEST_F(TextAreaSync, HeightStaysBetweenTheLineLimits) {
  // The view's natural height is pinned by its size request.
  struct Case {
    int natural;
    std::optional<double> width;
    qor_core::Size expected;
  };
  // Natural height 30 is raised to 48 and 200 is cut to 108, which are 2 and 5 lines of 20 plus 8
  // in both cases; 60 lies between and is kept. An offered width of 200 is used as it is, while 80
  // is raised to 120.
  const std::vector<Case> cases = {
      {30, 200.0, {200, 48}},
      {200, 200.0, {200, 108}},
      {60, 80.0, {120, 60}},
  };
  for (const Case& c : cases) {
    gtk_widget_set_size_request(view_, 10, c.natural);
    // The second limit is left open, so the height comes from the view and its line limits alone.
    const auto size = measure_clamped(area_, {c.width, std::nullopt});
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, c.expected.width) << c.natural;
    EXPECT_EQ(size->height, c.expected.height) << c.natural;
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::widget_sync_gui_test
