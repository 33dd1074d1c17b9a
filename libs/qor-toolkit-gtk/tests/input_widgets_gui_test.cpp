// Pickers and text areas built by the backend: their widgets, the events the user's changes send
// and the updates that follow the props without echoing back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backend/registry_accessors.hpp"
#include "delivered_events.hpp"
#include "qor_core/missing_renderers.hpp"
#include "qor_core/props.hpp"
#include "qor_core/update_records.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/widget_controllers.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "widgets/input_widgets.hpp"
#include "widgets/text_area_sizing.hpp"
#include "widgets/widget_sync.hpp"

namespace qor_toolkit_gtk::input_widgets_gui_test {
namespace {

using qor_core::GRef;
using qor_core::PickerProps;
using qor_core::PickerStyle;
using qor_core::PickerUpdate;
using qor_core::TextAreaProps;
using qor_core::TextAreaUpdate;
using qor_core::TreeEvent;
using Labels = std::vector<std::string>;
// The node id given to the widgets the backend creates in these tests. Events from two widgets in
// one test therefore differ by order and payload, not by id.
constexpr std::uint64_t kNode = 31;

// Runs the main context until the posted picker tasks have all run (a loaded machine may take
// a while to reach an idle moment).
void pump_picker_tasks() {
  // The result of the wait is dropped, so a timeout shows up as a failed expectation in the
  // calling test. The counter covers option updates only, which is why a second wait follows for
  // the selection.
  qor_testing::pump_until([] { return pending_picker_updates() == 0; }, std::chrono::seconds(5));
  // The selection that followed the options was posted after them: one more idle turn.
  qor_testing::pump_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(5));
}

// Each test gets its own backend and an empty event list. Widgets are made and changed through the
// backend, as the renderer would do it, and the tests then compare the native widgets and the
// recorded events with what they expect.
class InputWidgets : public testing::Test {
 protected:
  void SetUp() override { deliver_events_into(events_); }
  // Runs after the test's local widget references are gone but before the backend and the event
  // list are destroyed.
  void TearDown() override { backend_.set_event_sink({}); }

  GRef<GObject> picker(Labels options, std::uint64_t selected, PickerStyle style) {
    return backend_.create_node_widgets(
        "qor.picker", PickerProps{std::move(options), selected, true, style}, kNode);
  }
  // The change is type-erased, so a test can also hand a picker an update meant for a text area.
  void update(const GRef<GObject>& widget, std::string_view kind, qor::AnyRef change) {
    backend_.update_node_widgets(widget.get(), qor_core::native_kind_of(kind), kind, change,
                                 nullptr);
  }
  // Returns direct children in sibling order as plain pointers without a reference. New options
  // replace a button picker's children, so the list has to be taken again after such an update.
  static std::vector<GtkWidget*> children(const GRef<GObject>& widget) {
    std::vector<GtkWidget*> found;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(widget.get())); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      found.push_back(child);
    }
    return found;
  }
  // The expected state names the chosen option by its text, not by its index.
  static NativeState selected(std::string text) {
    return {NativeState::Kind::Selected, std::move(text)};
  }

  GtkBackend backend_;
  std::shared_ptr<Delivered> events_ = std::make_shared<Delivered>();
};

TEST_F(InputWidgets, PickerStylesAndTheirFirstSelection) {
  // Index 2 counts from zero, so the third option is the chosen one.
  const GRef<GObject> drop_down = picker({"a", "b", "c"}, 2, PickerStyle::DropDown);
  ASSERT_TRUE(GTK_IS_DROP_DOWN(drop_down.get()));
  EXPECT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(drop_down.get())), 2u);
  EXPECT_EQ(describe_native_state(GTK_WIDGET(drop_down.get())), selected("c"));

  const GRef<GObject> toggles = picker({"a", "b", "c"}, 1, PickerStyle::LinkedToggles);
  ASSERT_TRUE(GTK_IS_BOX(toggles.get()));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(toggles.get()), "linked"));
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(toggles.get())),
            GTK_ORIENTATION_HORIZONTAL);
  // An ASSERT, because the next lines index into the children and must not run on a shorter list.
  ASSERT_EQ(children(toggles).size(), 3u);
  EXPECT_TRUE(GTK_IS_TOGGLE_BUTTON(children(toggles)[1]));
  EXPECT_EQ(describe_native_state(GTK_WIDGET(toggles.get())), selected("b"));

  const GRef<GObject> radios = picker({"a", "b"}, 0, PickerStyle::RadioButtons);
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(radios.get())), GTK_ORIENTATION_VERTICAL);
  EXPECT_TRUE(GTK_IS_CHECK_BUTTON(children(radios)[0]));
  EXPECT_EQ(describe_native_state(GTK_WIDGET(radios.get())), selected("a"));

  // A selection at the end of the options activates nothing.
  const GRef<GObject> none = picker({"a", "b"}, 2, PickerStyle::RadioButtons);
  EXPECT_EQ(describe_native_state(GTK_WIDGET(none.get())).kind, NativeState::Kind::NoSelection);
  // Four pickers have been built by now, three of them with a first selection, and none of those
  // selections may be reported as a user's choice.
  EXPECT_TRUE(events_->empty());
}

// Changes made straight on the GTK widgets, not through the backend's update, stand for the user
// here and must be reported.
TEST_F(InputWidgets, UserChoicesReachTheNode) {
  const GRef<GObject> toggles = picker({"a", "b", "c"}, 0, PickerStyle::LinkedToggles);
  // Turning the third button on also turns the first one off, as they share a group. That makes
  // two state changes but must give one event, with index 2.
  g_signal_emit_by_name(children(toggles)[2], "clicked");
  const GRef<GObject> radios = picker({"a", "b"}, 0, PickerStyle{3});
  gtk_check_button_set_active(GTK_CHECK_BUTTON(children(radios)[1]), TRUE);
  const GRef<GObject> drop_down = picker({"a", "b"}, 0, PickerStyle::DropDown);
  // GTK notifies a changed selection the same way for a call as for a click, so this reaches the
  // same handler.
  gtk_drop_down_set_selected(GTK_DROP_DOWN(drop_down.get()), 1);
  // Only the newly active button speaks.
  EXPECT_EQ(*events_, (Delivered{{kNode, TreeEvent::Selected{2}},
                                 {kNode, TreeEvent::Selected{1}},
                                 {kNode, TreeEvent::Selected{1}}}));
}

// The same kinds of change as a user's, but arriving as updates. If they were reported, the
// application would receive its own changes back as input.
TEST_F(InputWidgets, PickerUpdatesAreQuiet) {
  const GRef<GObject> toggles = picker({"a", "b", "c"}, 0, PickerStyle::LinkedToggles);
  update(toggles, "qor.picker", PickerUpdate{PickerUpdate::Options{{"x", "y"}}});
  // Button pickers take new options at once, with no pumping in between, unlike the drop-down,
  // which waits for an idle moment.
  ASSERT_EQ(children(toggles).size(), 2u);
  update(toggles, "qor.picker", PickerUpdate{PickerUpdate::Selected{1}});
  EXPECT_EQ(describe_native_state(GTK_WIDGET(toggles.get())), selected("y"));
  update(toggles, "qor.picker", PickerUpdate{PickerUpdate::Enabled{false}});
  // The box itself is made insensitive, and GTK applies that to the buttons inside it.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(toggles.get())));
  // A foreign update changes nothing.
  update(toggles, "qor.picker", TextAreaUpdate{TextAreaUpdate::Text{"z"}});
  EXPECT_EQ(describe_native_state(GTK_WIDGET(toggles.get())), selected("y"));
  EXPECT_TRUE(events_->empty());
}

// A button picker that had no options, or lost them all, shows options it is given later, as
// buttons of its own style that report the user's choice.
TEST_F(InputWidgets, AnEmptyButtonPickerTakesLaterOptions) {
  struct Case {
    PickerStyle style;
    Labels first;
  };
  // Any style above radio buttons shows radio buttons too.
  for (const Case& c :
       {Case{PickerStyle::LinkedToggles, {}}, Case{PickerStyle::RadioButtons, {}},
        Case{PickerStyle::LinkedToggles, {"a", "b"}}, Case{PickerStyle{3}, {"a"}}}) {
    // The cases share one event list, so choices from the previous round must be dropped first.
    events_->clear();
    // With no options, index 0 already lies at the end of the list, so nothing is selected at
    // first.
    const GRef<GObject> widget = picker(c.first, 0, c.style);
    // Empties the pickers that started with options and changes nothing for those that had none,
    // so both sorts reach the next step in the same state.
    update(widget, "qor.picker", PickerUpdate{PickerUpdate::Options{{}}});
    EXPECT_TRUE(children(widget).empty());
    update(widget, "qor.picker", PickerUpdate{PickerUpdate::Options{{"x", "y"}}});
    // Taken after the last options update and used until the end of the round, which relies on a
    // Selected update keeping the same buttons.
    const std::vector<GtkWidget*> buttons = children(widget);
    ASSERT_EQ(buttons.size(), 2u) << int(c.style);
    for (GtkWidget* button : buttons) {
      EXPECT_EQ(GTK_IS_TOGGLE_BUTTON(button) != FALSE, c.style == PickerStyle::LinkedToggles)
          << int(c.style);
      EXPECT_TRUE(GTK_IS_TOGGLE_BUTTON(button) || GTK_IS_CHECK_BUTTON(button));
    }
    // Index 0 survives the time without options and picks "x" once there is a first option again.
    EXPECT_EQ(describe_native_state(GTK_WIDGET(widget.get())), selected("x"));
    EXPECT_TRUE(events_->empty()) << "new buttons appear quietly";

    update(widget, "qor.picker", PickerUpdate{PickerUpdate::Selected{1}});
    EXPECT_EQ(describe_native_state(GTK_WIDGET(widget.get())), selected("y"));
    // One group: choosing x turns y off.
    if (c.style == PickerStyle::LinkedToggles) {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[0]), TRUE);
    } else {
      gtk_check_button_set_active(GTK_CHECK_BUTTON(buttons[0]), TRUE);
    }
    EXPECT_EQ(describe_native_state(GTK_WIDGET(widget.get())), selected("x"));
    // One event for the whole round: neither the update to index 1 nor y being switched off by its
    // group is reported.
    EXPECT_EQ(*events_, (Delivered{{kNode, TreeEvent::Selected{0}}})) << int(c.style);
  }
}

// New drop-down options are posted to an idle task. A selection that arrives meanwhile must queue
// behind them, since its index belongs to the new list: index 2 is "z" there but does not exist in
// the old a, b.
TEST_F(InputWidgets, DropDownOptionsAndALaterSelectionApplyInOrderWhenIdle) {
  const GRef<GObject> drop_down = picker({"a", "b"}, 0, PickerStyle::DropDown);
  GtkWidget* widget = GTK_WIDGET(drop_down.get());
  update(drop_down, "qor.picker", PickerUpdate{PickerUpdate::Options{{"x", "y", "z"}}});
  update(drop_down, "qor.picker", PickerUpdate{PickerUpdate::Selected{2}});
  // One and not two, because the counter covers the options and not the selection waiting behind
  // them.
  EXPECT_EQ(pending_picker_updates(), 1u);
  // Until the main context runs, the widget still shows its old options and selection.
  EXPECT_EQ(describe_native_state(widget), selected("a"));
  pump_picker_tasks();
  EXPECT_EQ(pending_picker_updates(), 0u);
  EXPECT_EQ(describe_native_state(widget), selected("z"));
  EXPECT_TRUE(events_->empty());

  // Nothing waits: a selection applies at once.
  update(drop_down, "qor.picker", PickerUpdate{PickerUpdate::Selected{0}});
  // No pumping before this check: without waiting options there is no order to keep, so the
  // selection is not posted.
  EXPECT_EQ(describe_native_state(widget), selected("x"));

  // Options for a picker that goes before the idle task still leave the counter at zero.
  GRef<GObject> gone = picker({"a"}, 0, PickerStyle::DropDown);
  update(gone, "qor.picker", PickerUpdate{PickerUpdate::Options{{"x"}}});
  backend_.unmount_node(gone);
  // Drops the test's own reference after the unmount, while the options task is still queued. The
  // task has to cope with a picker that is gone and still count itself as done, or later waits on
  // the counter would run into their timeout.
  gone = {};
  pump_picker_tasks();
  EXPECT_EQ(pending_picker_updates(), 0u);
}

// Props of the wrong type must not crash the backend: it gives a label showing the kind in angle
// brackets and logs one warning.
TEST_F(InputWidgets, ForeignPropsGiveThePlaceholder) {
  for (const std::string kind : {"qor.picker", "qor.text_area"}) {
    // One warning per kind and process: none when an earlier test already drew this one.
    const std::vector<std::string> missing = qor_core::missing_renderer_kinds();
    // Read before the widgets are created, since creating them adds the kind to the list. Without
    // it the expected count would depend on which tests ran earlier in the same process.
    const bool warned_before = std::find(missing.begin(), missing.end(), kind) != missing.end();
    qor_testing::CaptureLog log;
    // The second round gives the same label but must not log again.
    for (int twice = 0; twice < 2; ++twice) {
      const GRef<GObject> widget =
          backend_.create_node_widgets(kind, qor_core::LabelProps{}, kNode);
      ASSERT_TRUE(GTK_IS_LABEL(widget.get())) << kind;
      EXPECT_EQ(gtk_label_get_text(GTK_LABEL(widget.get())), "⟨" + kind + "⟩");
      // The placeholder has no record in either registry, so code that looks one up has to accept
      // finding nothing.
      EXPECT_FALSE(picker_registry().contains(GTK_WIDGET(widget.get())));
      EXPECT_FALSE(text_area_registry().contains(GTK_WIDGET(widget.get())));
    }
    const std::vector<std::string> lines = log.lines();
    // The kind is matched with its quotes, so other warnings in the captured log are not counted.
    const auto warnings = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with("WARN") && line.find('"' + kind + '"') != std::string::npos;
    });
    EXPECT_EQ(warnings, warned_before ? 0 : 1) << kind;
  }
  // Without its record a text area still measures as one: at least 120 wide, one line high.
  const GRef<GObject> label =
      backend_.create_node_widgets("qor.text_area", qor_core::LabelProps{}, kNode);
  // The 80 pixels offered are raised to the minimum width of 120.
  EXPECT_EQ(backend_.measure_label(label.get(), "qor.text_area", {80.0, std::nullopt}),
            (qor_core::Size{120, 44}));
}

// The test still holds both widgets when it looks again, so the records must go because of the
// unmount and not because the widgets were destroyed.
TEST_F(InputWidgets, UnmountForgetsPickersAndTextAreas) {
  const GRef<GObject> drop_down = picker({"a"}, 0, PickerStyle::DropDown);
  const GRef<GObject> area =
      backend_.create_node_widgets("qor.text_area", TextAreaProps{"t"}, kNode);
  EXPECT_TRUE(picker_registry().contains(GTK_WIDGET(drop_down.get())));
  EXPECT_TRUE(text_area_registry().contains(GTK_WIDGET(area.get())));
  backend_.unmount_node(drop_down);
  backend_.unmount_node(area);
  EXPECT_FALSE(picker_registry().contains(GTK_WIDGET(drop_down.get())));
  EXPECT_FALSE(text_area_registry().contains(GTK_WIDGET(area.get())));
}

// Adds access to the parts of a text area: an overlay whose main child scrolls the text view and
// whose last child is the placeholder label.
class TextAreas : public InputWidgets {
 protected:
  GRef<GObject> area(TextAreaProps props) {
    return backend_.create_node_widgets("qor.text_area", std::move(props), kNode);
  }
  // The view lies inside the scrolled window, so it is taken from the registry. That works only
  // while the area has a record; after an unmount, or for a placeholder made from foreign props,
  // there is nothing to dereference.
  static GtkTextView* view_of(const GRef<GObject>& area) {
    return GTK_TEXT_VIEW(text_area_registry().lookup(GTK_WIDGET(area.get()))->view.get());
  }
  static GtkWidget* placeholder_of(const GRef<GObject>& area) {
    return gtk_widget_get_last_child(GTK_WIDGET(area.get()));
  }
  // Sends a key press to the view's own key controllers, as GTK does for a focused view.
  static bool press(const GRef<GObject>& area, guint keyval, GdkModifierType state) {
    gboolean handled = FALSE;
    // Only capture-phase key controllers are asked, as they see a key before the view's own
    // handling. A false result therefore means that the key would go on to the view.
    for (const auto& controller : qor_testing::widget_controllers(GTK_WIDGET(view_of(area)))) {
      // Stops at the first handler that takes the key, as GTK does, so that one press cannot
      // submit twice.
      if (handled) break;
      if (GTK_IS_EVENT_CONTROLLER_KEY(controller.get()) &&
          gtk_event_controller_get_propagation_phase(controller.get()) == GTK_PHASE_CAPTURE) {
        g_signal_emit_by_name(controller.get(), "key-pressed", keyval, 0u, state, &handled);
      }
    }
    return handled != FALSE;
  }
};

// Building from props must leave no event behind, although it fills the buffer.
TEST_F(TextAreas, BuiltFromTheirProps) {
  TextAreaProps props{"first line", "Notes", 3, 6, false, false};
  const GRef<GObject> widget = area(props);
  ASSERT_TRUE(GTK_IS_OVERLAY(widget.get()));
  GtkTextView* view = view_of(widget);
  // Breaks inside a word when it is longer than the line, so long words do not force the view
  // wider.
  EXPECT_EQ(gtk_text_view_get_wrap_mode(view), GTK_WRAP_WORD_CHAR);
  EXPECT_FALSE(gtk_text_view_get_editable(view));
  EXPECT_EQ(gtk_text_view_get_left_margin(view), 6);
  EXPECT_EQ(gtk_text_view_get_top_margin(view), 4);
  EXPECT_TRUE(GTK_IS_SCROLLED_WINDOW(gtk_widget_get_parent(GTK_WIDGET(view))));
  EXPECT_EQ(text_area_text(GTK_WIDGET(widget.get())), "first line");
  GtkWidget* placeholder = placeholder_of(widget);
  ASSERT_TRUE(GTK_IS_LABEL(placeholder));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(placeholder)), "Notes");
  EXPECT_FALSE(gtk_widget_get_visible(placeholder));
  // The label lies on top of the view, so it must let pointer events through or a click on it
  // would not reach the text.
  EXPECT_FALSE(gtk_widget_get_can_target(placeholder));
  const auto record = text_area_registry().lookup(GTK_WIDGET(widget.get()));
  // The line limits are multiplied by this height, so a zero would make them meaningless.
  EXPECT_GT(record->line_height, 0);
  EXPECT_EQ(record->min_lines, 3u);
  EXPECT_EQ(record->max_lines, 6u);
  EXPECT_TRUE(events_->empty());
}

TEST_F(TextAreas, ThePlaceholderFollowsTheTextAndOnlyTheUserIsHeard) {
  const GRef<GObject> widget = area(TextAreaProps{"", "Say something"});
  GtkWidget* placeholder = placeholder_of(widget);
  EXPECT_TRUE(gtk_widget_get_visible(placeholder));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view_of(widget));
  // Writes to the buffer directly, past the backend's update, so it counts as typing. The -1 tells
  // GTK that the string ends at its null byte.
  gtk_text_buffer_insert_at_cursor(buffer, "x", -1);
  EXPECT_FALSE(gtk_widget_get_visible(placeholder));
  // The event carries the whole text of the area, not just the inserted part.
  EXPECT_EQ(*events_, (Delivered{{kNode, TreeEvent::TextChanged{"x"}}}));

  events_->clear();
  update(widget, "qor.text_area", TextAreaUpdate{TextAreaUpdate::Text{""}});
  EXPECT_TRUE(gtk_widget_get_visible(placeholder));
  // Sets the same empty text again, which must be as quiet as a real change from an update.
  update(widget, "qor.text_area", TextAreaUpdate{TextAreaUpdate::Text{""}});
  update(widget, "qor.text_area", TextAreaUpdate{TextAreaUpdate::Editable{false}});
  EXPECT_FALSE(gtk_text_view_get_editable(view_of(widget)));
  EXPECT_TRUE(events_->empty());
}

TEST_F(TextAreas, EnterSubmitsOnlyWhenAskedAndShiftEnterBreaksTheLine) {
  TextAreaProps submitting{"", ""};
  submitting.submit_on_enter = true;
  const GRef<GObject> widget = area(submitting);
  // True means the key was taken, so the view gets no chance to add a line break to the submitted
  // text. The keypad's Enter counts as well.
  EXPECT_TRUE(press(widget, GDK_KEY_Return, GdkModifierType{}));
  EXPECT_TRUE(press(widget, GDK_KEY_KP_Enter, GdkModifierType{}));
  // With Shift the key passes on to the view, which then breaks the line; the event list below
  // shows that nothing was submitted for it.
  EXPECT_FALSE(press(widget, GDK_KEY_Return, GDK_SHIFT_MASK));
  EXPECT_FALSE(press(widget, GDK_KEY_a, GdkModifierType{}));
  EXPECT_EQ(*events_,
            (Delivered{{kNode, TreeEvent::Submitted{}}, {kNode, TreeEvent::Submitted{}}}));

  events_->clear();
  const GRef<GObject> plain = area(TextAreaProps{});
  // Submitting is off unless the props ask for it, so a plain Enter stays with the view.
  EXPECT_FALSE(press(plain, GDK_KEY_Return, GdkModifierType{}));
  EXPECT_TRUE(events_->empty());
}

TEST_F(TextAreas, EnterWithoutSubmitBreaksTheLineAndIsHeard) {
  const GRef<GObject> widget = area(TextAreaProps{"ab", ""});
  EXPECT_FALSE(press(widget, GDK_KEY_Return, GdkModifierType{})) << "the key reaches the view";
  // What the view does with an Enter that reaches it.
  g_signal_emit_by_name(view_of(widget), "insert-at-cursor", "\n");
  // The break comes after "ab", so this also relies on the cursor standing at the end of the
  // initial text.
  EXPECT_EQ(*events_, (Delivered{{kNode, TreeEvent::TextChanged{"ab\n"}}}));
}

// The height rule on a fixed line height of 17 pixels; the view's own height is set through its
// size request (an unmapped view has not laid out its text yet).
TEST_F(TextAreas, LineLimitsOnAKnownLineHeight) {
  // The limits in pixels are lines times 17 plus 8 for the margins: three lines are 3 * 17 + 8 =
  // 59 and two are 42. A max_lines of 0 means no maximum.
  struct Case {
    std::uint32_t min_lines;
    std::uint32_t max_lines;
    int natural;
    double height;
  };
  const Case cases[] = {
      {3, 0, 10, 59},    // a short view is raised to three lines
      {3, 0, 300, 300},  // no maximum: as tall as the view wants
      {3, 2, 10, 59},    // a maximum below the minimum gives way to it
      {3, 2, 300, 59},   // ... also for a tall view
      {1, 2, 300, 42},   // a tall view stops at the maximum
      {1, 2, 30, 30},    // between the limits: the view's own height
  };
  for (const Case& c : cases) {
    const auto view = GRef<GtkWidget>::retain(gtk_text_view_new());
    GtkWidget* widget = view.get();
    // The height request is a lower bound for what GTK measures, so an empty view reports this
    // height; -1 leaves the width alone.
    gtk_widget_set_size_request(widget, -1, c.natural);
    TextAreaRecord record;
    // The view serves as its own text area here, registered under itself without the overlay and
    // scrolled window around it.
    record.view = view;
    record.line_height = 17;
    record.min_lines = c.min_lines;
    record.max_lines = c.max_lines;
    (void)register_text_area(widget, std::move(record));
    const auto size = measure_clamped(widget, {200.0, std::nullopt});
    ASSERT_TRUE(size);
    // The offered width of 200 lies above the minimum and comes back unchanged, so the cases
    // differ in height alone.
    EXPECT_EQ(*size, (qor_core::Size{200, c.height}))
        << c.min_lines << ".." << c.max_lines << " for " << c.natural;
  }
  // The new view starts with a floating reference; sinking makes it an owned one, which adopt
  // takes over without adding another.
  const GRef<GObject> bare = GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(gtk_text_view_new())));
  // This view was not registered, so there are no limits to measure by and the result is empty.
  EXPECT_EQ(measure_clamped(GTK_WIDGET(bare.get()), {}), std::nullopt);
}

TEST_F(TextAreas, TheirTextLeavesHiddenCharactersOut) {
  // A text buffer has no floating reference, so its first one is adopted directly.
  const auto held = GRef<GtkTextBuffer>::adopt(gtk_text_buffer_new(nullptr));
  GtkTextBuffer* buffer = held.get();
  gtk_text_buffer_set_text(buffer, "shown hidden", -1);
  EXPECT_EQ(text_view_text(buffer), "shown hidden");
  GtkTextTag* invisible = gtk_text_buffer_create_tag(buffer, nullptr, "invisible", TRUE, nullptr);
  GtkTextIter start;
  GtkTextIter end;
  // Offset 5 lies right after "shown", so the tag also covers the space and the expected text has
  // no trailing blank.
  gtk_text_buffer_get_iter_at_offset(buffer, &start, 5);
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_apply_tag(buffer, invisible, &start, &end);
  EXPECT_EQ(text_view_text(buffer), "shown");
}

TEST_F(TextAreas, MeasuredBetweenTheirLineLimits) {
  const GRef<GObject> widget = area(TextAreaProps{"", "", 3, 0});
  // The real line height depends on the font of the machine, so the bound is computed from the
  // record instead of being fixed.
  const double line = text_area_registry().lookup(GTK_WIDGET(widget.get()))->line_height;
  const qor_core::Size size =
      backend_.measure_label(widget.get(), "qor.text_area", {80.0, std::nullopt});
  EXPECT_EQ(size.width, 120);
  // A lower bound, as there is no maximum and the view itself may ask for more than three lines
  // and their margins.
  EXPECT_GE(size.height, line * 3 + 8);
}

}  // namespace
}  // namespace qor_toolkit_gtk::input_widgets_gui_test
