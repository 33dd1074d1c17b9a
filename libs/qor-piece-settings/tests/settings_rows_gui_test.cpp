// The settings row and slot widgets on real GTK: the row's list and its style, the row
// renderer's measure and updates, slot widgets, the slot host and its width reports, and what
// mounting and unmounting many rows and slots leaves behind.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_piece_settings/settings_row_piece.hpp"
#include "qor_piece_settings/settings_slots.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/finalize_watch.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "settings_gtk/settings_gtk_state.hpp"

namespace qor_piece_settings_test::settings_rows_gui_test {
namespace {

using qor_core::GRef;
using qor_core::NodeId;
using qor_core::TreeEvent;
using qor_piece_settings::RowProps;
using qor_piece_settings::RowUpdate;
using qor_piece_settings::SlotMode;
using qor_piece_settings::SlotProps;
using qor_piece_settings::detail::settings_gtk_state;

// One call of the backend's event sink: the bits of the node the event is for, and the event
// itself.
struct SentEvent {
  std::uint64_t node = 0;
  TreeEvent event;
};

template <class V>
std::size_t registry_size(const qor_contract::WidgetRecords<V>& registry) {
  return registry.size();
}

// Fixture for widgets built without a tree. The sink installed in SetUp appends to sent_, and the
// tests read that list to see what a widget told its node. Builds given an empty node id are for
// checks that look at widgets alone.
class SettingsWidgets : public testing::Test {
 protected:
  void SetUp() override {
    // The sink captures its own shared pointer to the list, so the list lives as long as either
    // the sink or the fixture holds it.
    backend_.set_event_sink(qor::share_fn<void(std::uint64_t, TreeEvent)>(
        [sent = sent_](std::uint64_t node, TreeEvent event) {
          sent->push_back({node, std::move(event)});
        }));
  }
  void TearDown() override {
    // The sink is cleared before the thread's state is reset, so nothing that happens during the
    // reset is recorded. Some tests expect the row and slot registries to end up empty, so records
    // must not carry over from one test to the next.
    backend_.set_event_sink({});
    qor::reset_thread_state_for_tests();
  }

  static GtkWidget* list_of(GtkWidget* fixed) { return gtk_widget_get_first_child(fixed); }
  // Works only while the row is registered, because value() needs a record and unmounting removes
  // it. The pointer is borrowed: the caller keeps its reference to the fixed while using it.
  static GtkWidget* row_of(GtkWidget* fixed) {
    return settings_gtk_state().rows.lookup(fixed).value().row.get();
  }
  static GtkWidget* suffix_of(GtkWidget* fixed) {
    return settings_gtk_state().rows.lookup(fixed).value().suffix_box.get();
  }
  // Picks the fill events out of everything sent, in order, as "node:payload" with the node in
  // decimal. Node 42 with payload "5" reads "42:5".
  std::vector<std::string> fills() const {
    std::vector<std::string> out;
    for (const SentEvent& sent : *sent_) {
      if (const auto* named = sent.event.get_if<TreeEvent::Named>()) {
        if (named->name == qor_piece_settings::kFillEvent) {
          out.push_back(std::to_string(sent.node) + ":" + named->payload);
        }
      }
    }
    return out;
  }

  qor_toolkit_gtk::GtkBackend backend_;
  std::shared_ptr<std::vector<SentEvent>> sent_ = std::make_shared<std::vector<SentEvent>>();
};

TEST_F(SettingsWidgets, TheStyleSheetIsInstalledOncePerThread) {
  const std::string_view sheet = qor_piece_settings::kListStyleSheet;
  // The exact size pins the sheet's text, so any edit that changes its length must change this
  // number too. Four newlines separate five rules because the last rule has none after it, which
  // the check on the final character confirms.
  EXPECT_EQ(sheet.size(), 391u);
  EXPECT_EQ(std::count(sheet.begin(), sheet.end(), '\n'), 4) << "five rules, one a line";
  EXPECT_NE(sheet.find("alpha(currentColor, 0.07)"), std::string_view::npos);
  EXPECT_NE(sheet.back(), '\n');

  // The first build is what creates the provider. The second must find the same pointer in the
  // thread's state; a fresh provider per row would pile up style rules as rows are built.
  GRef<GtkWidget> first = qor_piece_settings::build_settings_list(RowProps{.title = "a"}, {});
  GtkCssProvider* provider = settings_gtk_state().list_style.get();
  ASSERT_NE(provider, nullptr);
  GRef<GtkWidget> second = qor_piece_settings::build_settings_list(RowProps{.title = "b"}, {});
  EXPECT_EQ(settings_gtk_state().list_style.get(), provider) << "not loaded or added again";
  EXPECT_TRUE(gtk_widget_has_css_class(list_of(first.get()), "qor-settings-list"));
}

TEST_F(SettingsWidgets, RowsCarryTheirClassesTitleLinesAndActivation) {
  const struct {
    const char* what;
    RowProps props;
    int title_lines;
    bool caption_class;
    bool activation_handler;  // activating the row reaches the node
  } cases[] = {
      {"a plain row", {.title = "Plain"}, 1, false, false},
      {"a caption-only row", {.title = "Caption", .caption_only = true}, 2, true, false},
      {"an activatable row", {.title = "Go", .activatable = true}, 1, false, true},
  };
  for (const auto& c : cases) {
    // The node id uses more than 32 bits, so a handler that cut it down to an int would fail the
    // comparison with 0x500000001 below.
    GRef<GtkWidget> fixed =
        qor_piece_settings::build_settings_list(c.props, NodeId::from_bits(0x500000001));
    GtkWidget* row = row_of(fixed.get());
    EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)), c.props.title.c_str());
    EXPECT_EQ(adw_action_row_get_title_lines(ADW_ACTION_ROW(row)), c.title_lines) << c.what;
    EXPECT_EQ(adw_action_row_get_subtitle_lines(ADW_ACTION_ROW(row)), 2) << c.what;
    EXPECT_TRUE(gtk_widget_has_css_class(row, "qor-settings-row")) << c.what;
    EXPECT_EQ(gtk_widget_has_css_class(row, "qor-settings-caption-only"), c.caption_class)
        << c.what;
    // With markup off, a title containing "&" or "<" is shown as written instead of being parsed
    // as Pango markup.
    EXPECT_FALSE(adw_preferences_row_get_use_markup(ADW_PREFERENCES_ROW(row))) << c.what;

    // The list is shared by all the cases, so it is emptied before each activation and the count
    // covers this row alone.
    sent_->clear();
    // Emitting the list's signal by hand takes the place of a click. Signal handlers run before
    // the emit returns, so the result can be checked without turning the main loop.
    g_signal_emit_by_name(list_of(fixed.get()), "row-activated", row);
    if (c.activation_handler) {
      ASSERT_EQ(sent_->size(), 1u) << c.what;
      EXPECT_EQ(sent_->front().node, 0x500000001u);
      const auto* named = sent_->front().event.get_if<TreeEvent::Named>();
      ASSERT_NE(named, nullptr);
      EXPECT_EQ(named->name, qor_piece_settings::kActivateEvent);
      EXPECT_EQ(named->payload, "");
    } else {
      EXPECT_TRUE(sent_->empty()) << c.what << ": activating it sends nothing";
    }
  }
}

TEST_F(SettingsWidgets, TheIconComesBeforeTheSuffixBox) {
  GRef<GtkWidget> fixed = qor_piece_settings::build_settings_list(
      RowProps{.title = "Link", .subtitle = "where", .icon = "go-next-symbolic"}, {});
  // The suffix box serves as the landmark: the icon has to be the sibling directly in front of it,
  // which leaves the control's room at the outer end.
  GtkWidget* before = gtk_widget_get_prev_sibling(suffix_of(fixed.get()));
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE(GTK_IS_IMAGE(before));
  EXPECT_TRUE(gtk_widget_has_css_class(before, "dim-label"));
  EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(row_of(fixed.get()))), "where");

  GRef<GtkWidget> plain = qor_piece_settings::build_settings_list(RowProps{.title = "x"}, {});
  GtkWidget* none = gtk_widget_get_prev_sibling(suffix_of(plain.get()));
  // Without an icon there may be no earlier sibling or one that the action row made itself, so the
  // check rules out an image and nothing more.
  EXPECT_FALSE(none != nullptr && GTK_IS_IMAGE(none));
}

TEST_F(SettingsWidgets, TheRendererMeasuresTheRowWithoutTheRoomKeptForItsControl) {
  const qor_contract::RendererRegistration renderer = qor_piece_settings::settings_row_renderer();
  EXPECT_EQ(renderer.kind, "qor-piece-settings.row");
  GRef<GtkWidget> stranger = GRef<GtkWidget>::retain(gtk_fixed_new());
  // A widget with no row record still gets a size: the proposed width, or 0 when none is proposed,
  // and a height of 48. The same fallback answers for a row after its unmount.
  EXPECT_EQ(renderer.measure(backend_, stranger.get(), {250, std::nullopt}),
            (qor_core::Size{250, 48}));
  EXPECT_EQ(renderer.measure(backend_, stranger.get(), {}), (qor_core::Size{0, 48}));

  const RowProps props{.title = "Volume", .key = 7};
  GRef<GtkWidget> fixed = renderer.build(backend_, props, NodeId::from_bits(0x100000002));
  const qor_core::Size bare = renderer.measure(backend_, fixed.get(), {});
  EXPECT_GT(bare.width, 0);
  EXPECT_GE(bare.height, 48);
  // The width is addressed by the row's key, 7, and not by its widget. It lands as a size request
  // on that row's suffix box, which is read back next.
  qor_piece_settings::detail::set_suffix_width(7, 140);
  int requested = 0;
  gtk_widget_get_size_request(suffix_of(fixed.get()), &requested, nullptr);
  EXPECT_EQ(requested, 140);
  // The suffix box now asks for 140, yet the measured width stays within a pixel of the bare one,
  // so measure has to leave that request out. The 400 proposed does not stretch the result either.
  const qor_core::Size with_room = renderer.measure(backend_, fixed.get(), {400, std::nullopt});
  EXPECT_NEAR(with_room.width, bare.width, 1) << "the control's room is not the row's width";

  // The widget itself outlives the unmount because this test holds a reference. What goes away is
  // its record in both tables, so measuring it again gives the stranger's answer of 0 by 48.
  renderer.unmount(backend_, fixed.get());
  EXPECT_EQ(renderer.measure(backend_, fixed.get(), {}), (qor_core::Size{0, 48}))
      << "after its unmount";
  EXPECT_EQ(registry_size(settings_gtk_state().rows), 0u);
  EXPECT_TRUE(settings_gtk_state().suffix_boxes.borrow()->empty());
}

TEST_F(SettingsWidgets, UpdatesReachTheActionRowAndForeignRecordsAreIgnored) {
  const qor_contract::RendererRegistration renderer = qor_piece_settings::settings_row_renderer();
  GRef<GtkWidget> fixed = renderer.build(backend_, RowProps{.title = "Old"}, {});
  GtkWidget* row = row_of(fixed.get());
  // Each update carries one change wrapped in a RowUpdate. The row pointer taken before the
  // updates stays valid, as they alter the existing action row and do not rebuild it.
  renderer.update(backend_, fixed.get(), RowUpdate{RowUpdate::Title{"New"}});
  renderer.update(backend_, fixed.get(), RowUpdate{RowUpdate::Subtitle{"Sub"}});
  renderer.update(backend_, fixed.get(), RowUpdate{RowUpdate::Sensitive{false}});
  EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)), "New");
  EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(row)), "Sub");
  EXPECT_FALSE(gtk_widget_get_sensitive(row));

  // A Title on its own is a different type from the RowUpdate that wraps it, so the renderer
  // ignores it. An update for a widget without a record must likewise pass without effect, and the
  // title stays "New".
  renderer.update(backend_, fixed.get(), RowUpdate::Title{"bare change, not the record"});
  GRef<GtkWidget> stranger = GRef<GtkWidget>::retain(gtk_fixed_new());
  renderer.update(backend_, stranger.get(), RowUpdate{RowUpdate::Title{"nobody"}});
  EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)), "New");
}

TEST_F(SettingsWidgets, BuildsRefuseForeignProps) {
  const struct {
    qor_contract::RendererRegistration renderer;
    const char* text;
  } cases[] = {
      {qor_piece_settings::settings_row_renderer(), "qor renderer: props are not RowProps"},
      {qor_piece_settings::settings_slot_renderer(), "qor renderer: props are not SlotProps"},
  };
  for (const auto& c : cases) {
    // The panic's text is compared in full, as it names the props type the renderer wanted. A
    // build that returns normally is recorded as a failure.
    try {
      (void)c.renderer.build(backend_, qor_core::NoProps{}, {});
      ADD_FAILURE() << c.text;
    } catch (const qor::Panic& panic) {
      EXPECT_STREQ(panic.what(), c.text);
    }
  }
}

TEST_F(SettingsWidgets, AnAnchorSlotIsHiddenFromInput) {
  const qor_contract::RendererRegistration renderer = qor_piece_settings::settings_slot_renderer();
  // The mode counts at build time only. Control and Fill slots stay visible and open to input even
  // after an update to Anchor, so changing a slot's mode takes a new build.
  for (SlotMode mode : {SlotMode::Control, SlotMode::Fill, SlotMode::Anchor}) {
    GRef<GtkWidget> fixed = renderer.build(backend_, SlotProps{3, mode}, {});
    const bool shown = mode != SlotMode::Anchor;
    EXPECT_EQ(gtk_widget_get_visible(fixed.get()), shown);
    EXPECT_EQ(gtk_widget_get_can_target(fixed.get()), shown);
    EXPECT_EQ(gtk_widget_get_can_focus(fixed.get()), shown);
    renderer.update(backend_, fixed.get(), SlotProps{3, SlotMode::Anchor});
    EXPECT_EQ(gtk_widget_get_visible(fixed.get()), shown) << "updates change nothing";
    // A slot takes the width it is offered and asks for no height of its own: 80 proposed gives 80
    // by 0, in each of the three modes.
    EXPECT_EQ(renderer.measure(backend_, fixed.get(), {80, std::nullopt}), (qor_core::Size{80, 0}));
    renderer.unmount(backend_, fixed.get());
  }
  EXPECT_TRUE(settings_gtk_state().slot_widgets.borrow()->empty());
  GRef<GtkWidget> stranger = GRef<GtkWidget>::retain(gtk_fixed_new());
  // Unmounting a widget that was never registered has to be harmless. There is nothing to compare
  // afterwards; the call just must not panic.
  renderer.unmount(backend_, stranger.get());
}

TEST_F(SettingsWidgets, AHostReportsEachNewWidthOnceFromTheMainLoop) {
  GRef<GtkWidget> host = qor_piece_settings::new_settings_slot_host(true);
  qor_piece_settings::bind_slot_host_callback(host.get(), 5, NodeId::from_bits(42));
  // The first allocation sets a width of 300 but must send nothing yet, since a handler that
  // changed the layout would be doing so in the middle of GTK's own layout pass.
  gtk_widget_allocate(host.get(), 300, 50, -1, nullptr);
  EXPECT_TRUE(fills().empty()) << "not sent from inside the allocation";
  // Same width, new height. Together the two allocations lead to a single report, because a change
  // of height alone is not news.
  gtk_widget_allocate(host.get(), 300, 60, -1, nullptr);
  // The condition is never true, so the loop runs for the full 100 ms. That leaves time for a
  // surplus report to arrive and spoil the count below.
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
  // The event says which slot changed, key 5 on node 42, but not how wide it is. The width is read
  // separately through slot_value_lookup, which gives nullopt for a key that has had no report.
  EXPECT_EQ(fills(), (std::vector<std::string>{"42:5"}));
  EXPECT_EQ(qor_piece_settings::slot_value_lookup(5), 300);

  gtk_widget_allocate(host.get(), 320, 60, -1, nullptr);
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(fills(), (std::vector<std::string>{"42:5", "42:5"}));
  EXPECT_EQ(qor_piece_settings::slot_value_lookup(5), 320);
  EXPECT_EQ(qor_piece_settings::slot_value_lookup(6), std::nullopt);

  // A new binding replaces the old one.
  qor_piece_settings::bind_slot_host_callback(host.get(), 6, NodeId::from_bits(43));
  // The width is still 320, but the new binding has not reported it, so a third fill event is due,
  // now under key 6 and node 43. The height changes to 70 just to make GTK pass the allocation on.
  gtk_widget_allocate(host.get(), 320, 70, -1, nullptr);  // GTK skips an unchanged allocation
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(fills().back(), "43:6");
  EXPECT_EQ(fills().size(), 3u);
}

TEST_F(SettingsWidgets, AHostAsksForNoWidthAndGivesItsChildAtLeastItsMinimum) {
  for (bool fill : {false, true}) {
    GRef<GtkWidget> host = qor_piece_settings::new_settings_slot_host(fill);
    GtkWidget* child = gtk_label_new("a label wide enough to have a minimum");
    gtk_widget_set_parent(child, host.get());
    // The host's results start at -1, so a 0 found later was really written by the measure call.
    int child_min = 0, child_nat = 0, min = -1, nat = -1;
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &child_min, &child_nat, nullptr,
                       nullptr);
    gtk_widget_measure(host.get(), GTK_ORIENTATION_VERTICAL, -1, &min, &nat, nullptr, nullptr);
    // A filling host passes on its child's height, minimum and natural, while the other kind
    // reports 0. Neither asks for any width, so a wide child cannot push the surrounding layout
    // apart.
    EXPECT_EQ(min, fill ? child_min : 0) << fill;
    EXPECT_EQ(nat, fill ? child_nat : 0) << fill;
    gtk_widget_measure(host.get(), GTK_ORIENTATION_HORIZONTAL, -1, &min, &nat, nullptr, nullptr);
    EXPECT_EQ(min, 0) << fill;
    EXPECT_EQ(nat, 0) << fill;

    int child_min_width = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &child_min_width, nullptr, nullptr,
                       nullptr);
    // Four by four is less than the label needs, and GTK warns when a widget is allocated below
    // its minimum. The host therefore gives the child its own minimum in both directions and lets
    // it overflow.
    gtk_widget_allocate(host.get(), 4, 4, -1, nullptr);
    EXPECT_EQ(gtk_widget_get_width(child), child_min_width);
    EXPECT_EQ(gtk_widget_get_height(child), child_min);
  }
}

TEST_F(SettingsWidgets, TheHostTypeIsRegisteredOnceAndHasNoProperties) {
  // Asking for the type first makes sure it is registered, whichever tests ran before, so the
  // direct registration below is bound to be a duplicate. GType names are unique in the whole
  // process and outlast a reset of the thread's state.
  const GType type = qor_piece_settings::settings_slot_host_type();
  EXPECT_STREQ(g_type_name(type), "QorSettingsSlotHost");
  EXPECT_EQ(qor_piece_settings::settings_slot_host_type(), type);
  try {
    (void)qor_piece_settings::register_settings_slot_host_type();
    ADD_FAILURE() << "registered twice";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "a type named QorSettingsSlotHost already exists");
  }

  GRef<GtkWidget> host = qor_piece_settings::new_settings_slot_host(false);
  GParamSpec* property = g_param_spec_int("made-up", nullptr, nullptr, 0, 1, 0, G_PARAM_READWRITE);
  // A new param spec starts with a floating reference. Sinking it makes this test the owner,
  // matched by the unref at the end.
  g_param_spec_ref_sink(property);
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_INT);
  qor_testing::CaptureLog log;
  // The class functions are called directly because g_object_get_property would turn away an
  // unknown name before reaching them. Each call panics inside and must log one line instead of
  // unwinding through C code, hence two lines in all.
  G_OBJECT_GET_CLASS(host.get())->get_property(G_OBJECT(host.get()), 1, &value, property);
  G_OBJECT_GET_CLASS(host.get())->set_property(G_OBJECT(host.get()), 1, &value, property);
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.contains("panic contained at an FFI boundary: not implemented"));
  g_value_unset(&value);
  g_param_spec_unref(property);
}

// A slot node built through its function, as a piece.
class SlotPiece {
 public:
  explicit SlotPiece(qor_piece_settings::SlotRequest request) : request_(std::move(request)) {}
  // Building moves the request out, so a piece can be built once; the && lets it be called only on
  // an rvalue.
  NodeId build(NodeId parent) && {
    return qor_piece_settings::slot_build(std::move(request_), parent);
  }

 private:
  qor_piece_settings::SlotRequest request_;
};

// Runs rows and slots through a real tree, with layout and reactive owners, and compares the
// registries and the widgets' lifetimes before and after. It stands outside the fixture because
// the tree owns its own backend.
TEST(SettingsWidgetsInATree, MountingAndUnmountingManyLeavesNothingBehind) {
  qor_contract::RendererRegistry renderers;
  for (const qor_contract::RendererRegistration& registration :
       {qor_piece_settings::settings_row_renderer(),
        qor_piece_settings::settings_slot_renderer()}) {
    renderers.emplace(registration.kind, registration);
  }
  GRef<GtkWidget> content = GRef<GtkWidget>::retain(gtk_fixed_new());
  qor_core::install_tree(std::make_unique<qor_core::Tree>(
      std::make_unique<qor_toolkit_gtk::GtkBackend>(std::move(renderers)),
      GRef<GObject>::retain(G_OBJECT(content.get())), 800, 600));
  qor_core::install_reactive_hooks();
  const NodeId root = qor_core::with_tree(
      [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).root(); });

  // Builds one column of rows, each with a label as its control, and slots under a fresh owner,
  // then lays it out. The returned pair holds both things that unmount needs: the owner to dispose
  // and the node to detach.
  const auto mount = [&](int rows, int slots) {
    std::vector<qor_core::AnyPiece> pieces;
    for (int i = 0; i < rows; ++i) {
      pieces.push_back(qor_core::box_piece(
          qor_piece_settings::SettingsRowPiece(RowProps{.title = "Row"},
                                               qor_piece_settings::TextSource("Row"))
              .suffix(qor_core::box_piece(qor_pieces::Label(std::string("value"))))));
    }
    for (int i = 0; i < slots; ++i) {
      auto slot = std::make_shared<qor_piece_settings::SlotState>();
      // Each slot takes a new key, so a thousand of them do not share one entry.
      slot->key = qor_piece_settings::detail::next_settings_key();
      pieces.push_back(qor_core::box_piece(SlotPiece({std::nullopt, slot, nullptr, nullptr})));
    }
    const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
    const NodeId column = qor_reactive::with_owner(owner, [&] {
      return qor_core::build_any(qor_core::box_piece(qor_pieces::VStack(
                                     std::move(pieces), 0, qor_pieces::CrossAlignment::Start)),
                                 root);
    });
    qor_core::relayout();
    return std::make_pair(owner, column);
  };
  // The nodes are detached before their owner is disposed, so the column is already out of the
  // tree when its reactive state goes.
  const auto unmount = [](std::pair<qor_reactive::OwnerKey, NodeId> mounted) {
    qor_core::detach_and_relayout(mounted.second);
    qor_reactive::dispose_owner(mounted.first);
  };

  // A first round of one row and one slot gets the one-time setup out of the way. The counts taken
  // next are the baseline, and the later checks compare with them instead of with zero.
  unmount(mount(1, 1));  // the style sheet goes in with the first row
  auto& state = settings_gtk_state();
  GtkCssProvider* provider = state.list_style.get();
  const std::size_t rows_before = registry_size(state.rows);
  const std::size_t slots_before = registry_size(state.slot_keys);

  const auto mounted = mount(1000, 1000);
  EXPECT_EQ(registry_size(state.rows), rows_before + 1000);
  EXPECT_EQ(state.suffix_boxes.borrow()->size(), rows_before + 1000);
  EXPECT_EQ(registry_size(state.slot_keys), slots_before + 1000);
  std::vector<std::unique_ptr<qor_testing::FinalizeWatch>> widgets;
  // The watches are set while the records still exist, since after the unmount the registries no
  // longer lead to these widgets. A row record gives two, for the fixed and the action row, and a
  // slot record one, so there are at least 3000.
  state.rows.read([&](GtkWidget* fixed, const auto& row) {
    widgets.push_back(std::make_unique<qor_testing::FinalizeWatch>(fixed));
    widgets.push_back(std::make_unique<qor_testing::FinalizeWatch>(row.row.get()));
  });
  state.slot_keys.read([&](GtkWidget* fixed, const auto&) {
    widgets.push_back(std::make_unique<qor_testing::FinalizeWatch>(fixed));
  });
  unmount(mounted);
  // Gives work left for the main loop 50 ms to finish, so a widget that is released from there is
  // not counted as a leak.
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));

  EXPECT_EQ(registry_size(state.rows), rows_before);
  EXPECT_EQ(state.suffix_boxes.borrow()->size(), rows_before);
  EXPECT_EQ(registry_size(state.slot_keys), slots_before);
  EXPECT_EQ(state.slot_widgets.borrow()->size(), slots_before);
  EXPECT_EQ(state.list_style.get(), provider) << "no further style provider";
  // Empty registries alone would not prove that the widgets are gone, as a stray reference could
  // keep one alive. Counting the watches that have not seen a finalize covers that.
  EXPECT_EQ(std::count_if(widgets.begin(), widgets.end(),
                          [](const auto& watch) { return !watch->finalized(); }),
            0)
      << "every row, list and slot widget is gone";

  // The tree is dropped while the thread's state is still there, and the state is reset last,
  // which leaves neither for the next test.
  qor_core::install_tree(nullptr);
  qor::reset_thread_state_for_tests();
}

}  // namespace
}  // namespace qor_piece_settings_test::settings_rows_gui_test
