// The settings panel on real widgets: its pages in a preferences window or a view stack, the
// page and row events its widgets send, updates and measure, the panel piece's records, the
// events it handles, and subpages pushed onto the preferences window.
#include <adwaita.h>
#include <gtest/gtest.h>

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
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_localization/localization.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/compat/nav_view.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "settings_gtk/panel_build.hpp"
#include "settings_gtk/panel_state.hpp"
#include "settings_gtk/settings_gtk_state.hpp"
#include "settings_renderers.hpp"

namespace qor_piece_settings_test::settings_panel_gui_test {
namespace {

using qor_core::GRef;
using qor_core::NodeId;
using qor_core::TreeEvent;
using qor_piece_settings::SettingsGroup;
using qor_piece_settings::SettingsRow;
using qor_piece_settings::SettingsSection;
using qor_piece_settings::ShellGroup;
using qor_piece_settings::ShellPage;
using qor_piece_settings::ShellProps;
using qor_piece_settings::ShellRow;
using qor_piece_settings::ShellRowKind;
using qor_piece_settings::ShellRowTag;
using qor_piece_settings::ShellUpdate;
using qor_piece_settings::TextSource;
namespace row_kind = qor_piece_settings::row_kind;

// Exercises the settings panel on GTK and libadwaita widgets at three levels. PanelWidgets calls
// the renderer functions directly under this made-up node and records the named events they send;
// PanelInATree mounts the panel piece in a tree with the GTK backend, so that events reach the
// piece's handlers; Subpages adds a preferences window that can take pushed pages. Widgets are
// reached through the shell state stored for a node, which exists from build to unmount. That
// state is shared across a thread, so both base fixtures reset it at the end.
constexpr NodeId kPanelNode = NodeId::from_bits(0x900000003);

// A named event reduced to plain values. The text is copied, so a record does not depend on the
// event it came from, and the defaulted comparison lets whole vectors be compared, which checks
// number and order as well.
struct SentEvent {
  std::uint64_t node = 0;
  std::string name;
  std::string payload;
  friend bool operator==(const SentEvent&, const SentEvent&) = default;
};

// Makes pages whose keys follow from their index: page i has one row with key 100 + i in one group
// with key 200 + i. So pages(3) ends with "page2", row 102 and group 202. The rows leave the
// activatable flag at its default.
std::vector<ShellPage> pages(int count) {
  std::vector<ShellPage> out;
  for (int i = 0; i < count; ++i) {
    const std::string name = "page" + std::to_string(i);
    ShellRow row{{ShellRowTag::Action, 0}, "Row " + name, "", std::uint64_t(100 + i)};
    out.push_back({std::nullopt,
                   name,
                   "Title " + name,
                   {ShellGroup{"Group", "About " + name, {row}, std::uint64_t(200 + i)}},
                   std::nullopt});
  }
  return out;
}

// The first button showing the icon, depth first.
GtkWidget* find_icon_button(GtkWidget* widget, const char* icon) {
  // The type is tested first because the icon getter accepts buttons only. A button without an
  // icon gives null, which g_strcmp0 can compare.
  if (GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_icon_name(GTK_BUTTON(widget)), icon) == 0) {
    return widget;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = find_icon_button(child, icon)) return found;
  }
  return nullptr;
}

// Depth first and starting with the widget itself, so the root may be the answer. The type check
// also accepts subclasses; null means that no widget in the subtree fits.
GtkWidget* find_descendant(GtkWidget* widget, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = find_descendant(child, type)) return found;
  }
  return nullptr;
}

// The renderer alone: its widgets and the events they send.
class PanelWidgets : public testing::Test {
 protected:
  void SetUp() override {
    // The sink holds a copy of the sent_ pointer and not the fixture, and it keeps named events
    // alone, so an empty record says nothing about events of other kinds.
    backend_.set_event_sink(qor::share_fn<void(std::uint64_t, TreeEvent)>(
        [sent = sent_](std::uint64_t node, TreeEvent event) {
          if (const auto* named = event.get_if<TreeEvent::Named>()) {
            sent->push_back({node, std::string(named->name), named->payload});
          }
        }));
  }
  // The sink goes first, so that signals from widgets being torn down are not recorded. GTK keeps
  // its own reference to a toplevel window, so dropping ours would not close it; each one has to
  // be destroyed explicitly.
  void TearDown() override {
    backend_.set_event_sink({});
    for (GRef<GtkWidget>& window : windows_) gtk_window_destroy(GTK_WINDOW(window.get()));
    windows_.clear();
    qor::reset_thread_state_for_tests();
  }

  GtkWidget* new_preferences_window() {
    // The window is stored with a reference of its own, so the returned plain pointer stays valid
    // until TearDown, also when the vector grows and moves its elements.
    windows_.push_back(GRef<GtkWidget>::retain(adw_preferences_window_new()));
    return windows_.back().get();
  }
  // Dereferences without a check, so a panel must have been built for the node and not yet
  // unmounted. The reference must not be used after the unmount, which removes the stored state.
  qor_piece_settings::detail::ShellState& shell_of(NodeId node = kPanelNode) {
    return **qor_piece_settings::detail::panel_state_for_node(node);
  }

  qor_toolkit_gtk::GtkBackend backend_;
  std::shared_ptr<std::vector<SentEvent>> sent_ = std::make_shared<std::vector<SentEvent>>();
  std::vector<GRef<GtkWidget>> windows_;
};

TEST_F(PanelWidgets, TwoPagesOrMoreTurnSearchOnOrShowASwitcher) {
  // Covers both sides of the limit: none and one get neither search nor switcher, two and three
  // get them.
  for (int count : {0, 1, 2, 3}) {
    GtkWidget* window = new_preferences_window();
    // With a window given, the pages go into that window and the returned widget only stands for
    // the node. shell_of() must be read before the second build below, which uses the same node.
    GRef<GtkWidget> in_window = qor_piece_settings::build_preferences_dialog(
        ShellProps{pages(count), "", 0}, kPanelNode, window);
    EXPECT_EQ(adw_preferences_window_get_search_enabled(ADW_PREFERENCES_WINDOW(window)), count >= 2)
        << count;
    EXPECT_EQ(gtk_widget_get_first_child(in_window.get()), nullptr)
        << "the node's own widget stays empty";
    EXPECT_EQ(shell_of().pages.size(), static_cast<std::size_t>(count));
    if (count == 0) {
      EXPECT_EQ(adw_preferences_window_get_visible_page(ADW_PREFERENCES_WINDOW(window)), nullptr)
          << "nothing added";
    }

    // Without a window the panel builds a view stack inside the returned widget, and the switcher
    // above it takes the place of search.
    GRef<GtkWidget> in_stack = qor_piece_settings::build_preferences_dialog(
        ShellProps{pages(count), "", 0}, kPanelNode, nullptr);
    EXPECT_EQ(find_descendant(in_stack.get(), ADW_TYPE_VIEW_SWITCHER) != nullptr, count >= 2)
        << count;
    GtkWidget* stack = find_descendant(in_stack.get(), ADW_TYPE_VIEW_STACK);
    ASSERT_NE(stack, nullptr);
    // The pages model comes with a reference that belongs to the caller, so it is adopted here.
    // The temporary lives to the end of the full expression, long enough for the count to be read.
    EXPECT_EQ(
        g_list_model_get_n_items(G_LIST_MODEL(qor_core::GRef<GtkSelectionModel>::adopt(
                                                  adw_view_stack_get_pages(ADW_VIEW_STACK(stack)))
                                                  .get())),
        static_cast<guint>(count));
    if (count == 0) {
      // Without pages the height is zero, and the width is the offered one or zero if none is
      // offered: {300, 200} gives 300 by 0, an empty offer 0 by 0.
      EXPECT_EQ(qor_piece_settings::measure_preferences_panel(in_stack.get(), {300, 200}),
                (qor_core::Size{300, 0}));
      EXPECT_EQ(qor_piece_settings::measure_preferences_panel(in_stack.get(), {}),
                (qor_core::Size{0, 0}));
    }
    qor_piece_settings::unmount_preferences_panel(in_window.get());
    qor_piece_settings::unmount_preferences_panel(in_stack.get());
  }
  // Adding the first page makes it visible in the widget, and this shows that building does not
  // report that as a choice of the user.
  EXPECT_TRUE(sent_->empty());
}

TEST_F(PanelWidgets, OnlyTheUsersPageChangesAreSent) {
  for (bool dialog : {true, false}) {
    sent_->clear();
    GtkWidget* window = dialog ? new_preferences_window() : nullptr;
    // The requested page does not exist, so the widget's default, the first page, stays visible.
    GRef<GtkWidget> fixed = qor_piece_settings::build_preferences_dialog(
        ShellProps{pages(3), "no such page", 0}, kPanelNode, window);
    auto& shell = shell_of();
    EXPECT_EQ(qor_piece_settings::detail::visible_page_name(shell), "page0")
        << "the default page shows";

    // Three changes by the program: one that switches, one that repeats the current page and one
    // that names no page. The last must leave page2 in place, and none may come back as an event,
    // or the panel would answer its own updates.
    qor_piece_settings::update_preferences_dialog(fixed.get(), {ShellUpdate::VisiblePage{"page2"}});
    EXPECT_EQ(qor_piece_settings::detail::visible_page_name(shell), "page2");
    qor_piece_settings::update_preferences_dialog(fixed.get(), {ShellUpdate::VisiblePage{"page2"}});
    qor_piece_settings::update_preferences_dialog(fixed.get(), {ShellUpdate::VisiblePage{"none"}});
    EXPECT_EQ(qor_piece_settings::detail::visible_page_name(shell), "page2");
    EXPECT_TRUE(sent_->empty()) << "the program's own changes send nothing";

    // The user's switch.
    if (dialog) {
      // Setting the page on the widget itself, past the update function, is what a click on the
      // switcher amounts to. The panel cannot tell it from the user's act and sends the page's
      // name.
      adw_preferences_window_set_visible_page_name(ADW_PREFERENCES_WINDOW(window), "page1");
    } else {
      adw_view_stack_set_visible_child_name(ADW_VIEW_STACK(shell.host.get()), "page1");
    }
    EXPECT_EQ(*sent_,
              (std::vector<SentEvent>{{kPanelNode.bits(), "qor-piece-settings:select", "page1"}}))
        << dialog;
    // The next turn builds under the same node, so this panel's state is removed first.
    qor_piece_settings::unmount_preferences_panel(fixed.get());
  }
}

TEST_F(PanelWidgets, ActivatableRowsSendTheirKeyAndRowsFollowTheirUpdates) {
  // The group has key 31 and its rows have keys 7 to 10, one for each case: activatable with a
  // suffix icon, plain with a subtitle, activatable with the extra flag that gives the "error"
  // class, and a caption.
  ShellGroup group{"", "Footer", {}, 31};
  group.rows.push_back({{ShellRowTag::Action, 0}, "Go", "", 7, "go-next-symbolic", true});
  group.rows.push_back({{ShellRowTag::Action, 0}, "Still", "Sub", 8});
  group.rows.push_back({{ShellRowTag::Action, 0}, "Delete", "", 9, std::nullopt, true, true});
  group.rows.push_back({{ShellRowTag::Caption, 0}, "A caption", "", 10});
  GRef<GtkWidget> fixed = qor_piece_settings::build_preferences_dialog(
      ShellProps{{ShellPage{std::nullopt, "p", "P", {group}, std::nullopt}}, "p", 0}, kPanelNode,
      nullptr);
  auto& shell = shell_of();
  GtkWidget* go = shell.action_rows.at(7).get();
  GtkWidget* still = shell.action_rows.at(8).get();
  g_signal_emit_by_name(go, "activated");
  // Emitting the signal by hand works on a row that cannot be activated too. The single "7" in the
  // record therefore shows that row 8 sends nothing even when its signal fires.
  g_signal_emit_by_name(still, "activated");
  EXPECT_EQ(*sent_, (std::vector<SentEvent>{{kPanelNode.bits(), "qor-piece-settings:row", "7"}}));
  EXPECT_TRUE(gtk_list_box_row_get_activatable(GTK_LIST_BOX_ROW(go)));
  EXPECT_FALSE(gtk_list_box_row_get_activatable(GTK_LIST_BOX_ROW(still)));
  EXPECT_TRUE(gtk_widget_has_css_class(shell.action_rows.at(9).get(), "error"));
  EXPECT_NE(find_descendant(go, GTK_TYPE_IMAGE), nullptr) << "the suffix icon";
  EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(still)), "Sub");

  // Wraps a single change the way the panel piece sends it; the key inside the change, not the
  // widget passed along, decides which row or group is altered.
  const auto update = [&](ShellUpdate::Change change) {
    qor_piece_settings::update_preferences_dialog(fixed.get(), {std::move(change)});
  };
  GtkWidget* adw_group = shell.groups.at(31).get();
  update(ShellUpdate::GroupTitle{31, "Now titled"});
  update(ShellUpdate::GroupDescription{31, ""});
  update(ShellUpdate::RowTitle{8, ""});
  update(ShellUpdate::RowSubtitle{8, "Other"});
  update(ShellUpdate::Sensitivity{8, false});
  update(ShellUpdate::CaptionText{10, "New caption"});
  update(ShellUpdate::PageTitle{"p", "Page"});
  // No row has key 999. An update for a row that is not there has to be ignored, since the lookup
  // finds nothing to change.
  update(ShellUpdate::RowTitle{999, "nobody"});
  EXPECT_STREQ(adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(adw_group)), "Now titled");
  // The getter may give null or an empty string for a cleared description, so either is accepted.
  const char* description = adw_preferences_group_get_description(ADW_PREFERENCES_GROUP(adw_group));
  EXPECT_TRUE(description == nullptr || *description == '\0') << "an empty description clears it";
  EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(still)), "");
  EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(still)), "Other");
  EXPECT_FALSE(gtk_widget_get_sensitive(still));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(shell.captions.at(10).get())), "New caption");
  EXPECT_STREQ(adw_preferences_page_get_title(ADW_PREFERENCES_PAGE(shell.pages.at("p").get())),
               "Page");
  // A page in a view stack has its title in two places: on the preferences page and on the stack's
  // page object, from which a switcher takes its label. One PageTitle change must reach both.
  AdwViewStackPage* stack_page =
      adw_view_stack_get_page(ADW_VIEW_STACK(shell.host.get()), shell.pages.at("p").get());
  EXPECT_STREQ(adw_view_stack_page_get_title(stack_page), "Page");
}

TEST_F(PanelWidgets, SlotWidgetsMoveIntoTheirRowsOnceTheySitInThePanel) {
  // The second value of a row kind is the key of the slot that fills the row: slot 50 belongs to
  // the row with key 2, slot 51 to the one with key 3.
  ShellGroup group{"", "", {}, 1};
  group.rows.push_back({{ShellRowTag::Control, 50}, "Switch", "", 2});
  group.rows.push_back({{ShellRowTag::Slot, 51}, "", "", 3});
  GRef<GtkWidget> fixed = qor_piece_settings::build_preferences_dialog(
      ShellProps{{ShellPage{std::nullopt, "p", "P", {group}, std::nullopt}}, "p", 0}, kPanelNode,
      nullptr);
  auto& shell = shell_of();
  const qor_contract::RendererRegistration slots = qor_piece_settings::settings_slot_renderer();
  // Slot widgets come from their own renderer and know nothing of the panel; slot key and row
  // payload are the link between them. The mode decides how the widget sits in its row.
  GRef<GtkWidget> control = slots.build(
      backend_, qor_piece_settings::SlotProps{50, qor_piece_settings::SlotMode::Control}, {});
  GRef<GtkWidget> content = slots.build(
      backend_, qor_piece_settings::SlotProps{51, qor_piece_settings::SlotMode::Fill}, {});
  (void)qor_piece_settings::measure_preferences_panel(fixed.get(), {});
  // A measure looks for slot widgets to move. These have been built but are not children of the
  // panel, so both targets stay on the waiting list.
  EXPECT_EQ(shell.fill_targets.borrow()->size(), 2u) << "not in the panel yet: they wait";

  // Putting the widget into the panel's fixed container is what the tree does with a child node.
  // The measure after it then finds the control and moves it into row 2.
  gtk_fixed_put(GTK_FIXED(fixed.get()), control.get(), 0, 0);
  (void)qor_piece_settings::measure_preferences_panel(fixed.get(), {});
  EXPECT_EQ(gtk_widget_get_ancestor(control.get(), ADW_TYPE_ACTION_ROW),
            shell.action_rows.at(2).get());
  // Centred, so that the control keeps its own height instead of being stretched to that of the
  // row.
  EXPECT_EQ(gtk_widget_get_valign(control.get()), GTK_ALIGN_CENTER);
  ASSERT_EQ(shell.fill_targets.borrow()->size(), 1u);

  gtk_fixed_put(GTK_FIXED(fixed.get()), content.get(), 0, 0);
  // An update moves waiting widgets as well, whatever it changes: a new title for row 2 brings the
  // content of row 3 into place. No measure is needed in between.
  qor_piece_settings::update_preferences_dialog(fixed.get(), {ShellUpdate::RowTitle{2, "x"}});
  // Content in Fill mode gets a host widget between itself and the row, so the parent is the host
  // and the row is found further up.
  GtkWidget* host = gtk_widget_get_parent(content.get());
  EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(host, qor_piece_settings::settings_slot_host_type()));
  EXPECT_EQ(gtk_widget_get_ancestor(host, ADW_TYPE_PREFERENCES_ROW), shell.slot_rows.at(3).get());
  EXPECT_TRUE(shell.fill_targets.borrow()->empty());
}

TEST_F(PanelWidgets, StrangersAndForeignPropsAreRefusedOrIgnored) {
  const qor_contract::RendererRegistration renderer = qor_piece_settings::settings_panel_renderer();
  EXPECT_EQ(renderer.kind, "qor-piece-settings.panel");
  // Foreign props stop the build with a panic, not with an empty widget. The message is compared
  // too, so another panic would not pass.
  try {
    (void)renderer.build(backend_, qor_core::NoProps{}, {});
    ADD_FAILURE() << "built from foreign props";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "qor renderer: props are not ShellProps");
  }
  // A fixed container that the panel did not build has no shell state. Measuring it gives the
  // offered width with no height, and update and unmount must return without touching it.
  GRef<GtkWidget> stranger = GRef<GtkWidget>::retain(gtk_fixed_new());
  EXPECT_EQ(renderer.measure(backend_, stranger.get(), {120, std::nullopt}),
            (qor_core::Size{120, 0}));
  renderer.update(backend_, stranger.get(), ShellUpdate{ShellUpdate::RowTitle{1, "x"}});
  renderer.unmount(backend_, stranger.get());

  GRef<GtkWidget> fixed = renderer.build(backend_, ShellProps{pages(1), "", 0}, kPanelNode);
  // The renderer expects the change wrapped in ShellUpdate, as in the call for the stranger above.
  // Passed bare it is another type and is ignored, so row 100 keeps "Row page0".
  renderer.update(backend_, fixed.get(), ShellUpdate::RowTitle{100, "a bare change"});
  EXPECT_STREQ(
      adw_preferences_row_get_title(ADW_PREFERENCES_ROW(shell_of().action_rows.at(100).get())),
      "Row page0");
  renderer.unmount(backend_, fixed.get());
  // Unmounting removes the entry for the node; a later lookup answers with nothing instead of a
  // state whose widgets are gone.
  EXPECT_FALSE(qor_piece_settings::detail::panel_state_for_node(kPanelNode));
}

// The panel piece in a tree on GTK, with the settings renderers.
class PanelInATree : public testing::Test {
 protected:
  // The order matters: the app directories point into the temporary home and the locale is fixed
  // before any preferences are installed. The backend needs the content widget, the tree needs the
  // backend, and the hooks come once the tree is in place.
  void SetUp() override {
    home_.use_as_app_dirs();
    qor_localization::set_locale("en");
    content_ = GRef<GtkWidget>::retain(gtk_fixed_new());
    auto backend = qor_toolkit_gtk::make_main_backend(qor_piece_settings_test::settings_renderers(),
                                                      content_.get());
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), GRef<GObject>::retain(G_OBJECT(content_.get())), 800, 600));
    qor_core::install_reactive_hooks();
  }
  // The tree is removed first, while the thread state its nodes and renderers use still exists.
  void TearDown() override {
    qor_core::install_tree(nullptr);
    qor::reset_thread_state_for_tests();
  }

  static NodeId root() {
    return qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).root(); });
  }

  // Installs the sections and builds the panel under the root; answers the panel node.
  NodeId mount(std::vector<SettingsSection> sections) {
    // The builder's section() is called on an rvalue, so the description is moved out and assigned
    // back for each section, which keeps them in the order given.
    qor_piece_settings::Preferences description;
    for (SettingsSection& section : sections) {
      description = std::move(description).section(std::move(section));
    }
    // OwnWindow leaves in_window false. Subpages depend on this, since pushing is refused for
    // settings shown in the main window.
    prefs_ = std::move(description)
                 .own_providers_only()
                 .in_window_mode(qor_piece_settings::InWindowMode::OwnWindow)
                 .install();
    owner_ = qor_reactive::create_child_owner();
    std::optional<qor_core::AnyPiece> panel = qor_piece_settings::preferences_panel_content(prefs_);
    EXPECT_TRUE(panel.has_value());
    const NodeId node = qor_reactive::with_owner(
        owner_, [&] { return qor_core::build_any(std::move(*panel), root()); });
    // Lays out before returning, so that slot widgets have been placed and measured and a test can
    // read frames and rows at once.
    qor_core::relayout();
    return node;
  }
  // Like shell_of(), this needs a mounted panel for the node and does not check for one.
  qor_piece_settings::detail::ShellState& shell(NodeId node) {
    return **qor_piece_settings::detail::panel_state_for_node(node);
  }
  // Enters where events from native widgets enter, so a test can send payloads that no widget of
  // the panel would produce.
  static void send(NodeId node, std::string_view name, std::string payload) {
    qor_core::on_native_event(node.bits(), TreeEvent::Named{std::move(payload), name, 0});
  }
  static void settle() {
    // The condition is never true, so the main loop runs for the full 50 milliseconds and work
    // posted by a signal change gets its turn.
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  }

  qor_testing::TempDir home_;
  GRef<GtkWidget> content_;
  qor_piece_settings::SharedPreferences prefs_;
  qor_reactive::OwnerKey owner_;
};

SettingsSection section(std::string id, std::vector<SettingsRow> rows) {
  // The id is copied and not moved, because the title in the same call is made from it: "a" gives
  // the title "Section a". Moving it could leave the title with an empty id, as the order of
  // arguments is not fixed.
  SettingsSection out(id, TextSource("Section " + id));
  return std::move(out).group(SettingsGroup{std::move(rows), TextSource("Group"), std::nullopt});
}

SettingsRow hidden(SettingsRow row) {
  return std::move(row).with_visible(qor::share_fn<bool()>([] { return false; }));
}

TEST_F(PanelInATree, HiddenSectionsAndGroupsAreLeftOutButEmptyPagesStay) {
  auto on = qor_reactive::Signal<bool>::create(false);
  // Three ways of having nothing to show: a visible section whose one row is hidden, a hidden
  // section, and a section in which one of two groups has no visible row.
  SettingsSection empty_page("empty", TextSource("Empty"));
  empty_page = std::move(empty_page)
                   .group(SettingsGroup{
                       {hidden(SettingsRow(row_kind::Toggle{on}, TextSource("Gone")))}, {}, {}});
  SettingsSection gone = section("gone", {SettingsRow(row_kind::Toggle{on}, TextSource("x"))});
  gone = std::move(gone).with_visible(qor::share_fn<bool()>([] { return false; }));
  SettingsSection mixed("mixed", TextSource("Mixed"));
  mixed = std::move(mixed)
              .group(SettingsGroup{{hidden(SettingsRow(row_kind::Caption{}, TextSource("c")))}})
              .group(SettingsGroup{{SettingsRow(row_kind::Toggle{on}, TextSource("Shown"))}});
  const NodeId panel = mount({std::move(empty_page), std::move(gone), std::move(mixed)});

  auto& state = shell(panel);
  EXPECT_EQ(state.pages.size(), 2u);
  EXPECT_TRUE(state.pages.contains("empty")) << "a page whose groups are all empty is made";
  EXPECT_FALSE(state.pages.contains("gone"));
  EXPECT_EQ(state.groups.size(), 1u) << "only the group with a visible row";
  // The selection has to name a page that exists. It lands on the first visible section even
  // though that page has no groups.
  EXPECT_EQ(prefs_->selected_section.get_untracked(), "empty") << "moved to a visible section";
}

TEST_F(PanelInATree, ARowEventRunsTheRowWhoseKeyItReads) {
  auto on = qor_reactive::Signal<bool>::create(false);
  const NodeId panel = mount({section("a", {SettingsRow(row_kind::Toggle{on}, TextSource("T"))})});
  ASSERT_EQ(shell(panel).action_rows.size(), 1u);
  // Row keys are handed out while the panel is built, so the test reads the key from the shell
  // instead of assuming a number.
  const std::uint64_t key = shell(panel).action_rows.begin()->first;

  // A minus sign, no text, a letter, a number too large for 64 bits and a key no row has. The
  // first four cannot be read as a key, the last is read but finds no row; the toggle must stay
  // off for all five.
  for (const std::string& payload :
       {"-" + std::to_string(key), std::string(), std::string("x"),
        std::string("99999999999999999999999"), std::to_string(key + 1000)}) {
    send(panel, "qor-piece-settings:row", payload);
    EXPECT_FALSE(on.get_untracked()) << "'" << payload << "' runs nothing";
  }
  // A leading plus is accepted as part of the number, so this runs the row and turns the toggle
  // on.
  send(panel, "qor-piece-settings:row", "+" + std::to_string(key));
  EXPECT_TRUE(on.get_untracked());
}

TEST_F(PanelInATree, AToggleRowActivatedInTheWindowFlipsOnceAndNotWhileDisabled) {
  auto on = qor_reactive::Signal<bool>::create(false);
  auto enabled = qor_reactive::Signal<bool>::create(true);
  const NodeId panel =
      mount({section("a", {SettingsRow(row_kind::Toggle{on}, TextSource("T"))
                               .with_enabled(qor_piece_settings::BoolSource::reactive(
                                   [enabled] { return enabled.get(); }))})});
  GtkWidget* row = shell(panel).action_rows.begin()->second.get();
  // The signal goes the whole way from the GTK row through the backend to the piece's handler. If
  // two places along it negated the value, it would end as false again.
  g_signal_emit_by_name(row, "activated");
  EXPECT_TRUE(on.get_untracked()) << "negated once";

  enabled.set(false);
  settle();
  EXPECT_FALSE(gtk_widget_get_sensitive(row)) << "the sensitivity follows";
  // Insensitivity does not stop a signal emitted by hand, so it is the handling of the row event
  // that has to refuse a disabled row.
  g_signal_emit_by_name(row, "activated");
  EXPECT_TRUE(on.get_untracked()) << "disabled: nothing";
}

TEST_F(PanelInATree, LinkRowsCarryAnAnchorOnlyWithAnId) {
  // Records are made directly into a build state, without mounting a panel. The state gathers
  // slots, activations and texts across calls, so the second record adds to what the first left.
  qor_piece_settings::detail::PanelBuildState build;
  const SettingsRow plain(row_kind::Link{"https://example.org"}, TextSource("Site"));
  const SettingsRow with_id = SettingsRow(row_kind::Link{"https://example.org"}, TextSource("Site"))
                                  .id(qor_core::ElementId{"site_link", nullptr});
  const ShellRow bare = qor_piece_settings::detail::dialog_row_record(prefs_, plain, build);
  EXPECT_EQ(bare.kind.tag, ShellRowTag::Action);
  EXPECT_TRUE(build.slots.empty());
  const ShellRow anchored = qor_piece_settings::detail::dialog_row_record(prefs_, with_id, build);
  EXPECT_EQ(anchored.kind.tag, ShellRowTag::Control);
  ASSERT_EQ(build.slots.size(), 1u);
  // Row and slot are tied by this key: the row's payload names the slot whose widget will be moved
  // into it.
  EXPECT_EQ(anchored.kind.payload, build.slots.front().slot->key);
  EXPECT_EQ(build.slots.front().slot->mode, qor_piece_settings::SlotMode::Anchor);
  EXPECT_EQ(build.slots.front().element_id->text, "site_link");
  for (const ShellRow& record : {bare, anchored}) {
    EXPECT_EQ(record.suffix_icon, "adw-external-link-symbolic");
    EXPECT_TRUE(record.activatable);
    EXPECT_TRUE(build.activations.contains(record.key));
  }
  // A title that cannot change needs no effect to watch it, so neither row leaves an entry among
  // the followed texts.
  EXPECT_TRUE(build.texts.empty()) << "a fixed title is never followed";
}

TEST_F(PanelInATree, FillEventsAssignTheWidthsHostsReported) {
  // Makes a callback that builds a new label whenever it is called; the text is captured by value
  // and copied, so calling it again gives the same content.
  auto label = [](std::string text) {
    return qor::share_fn<qor_core::AnyPiece()>(
        [text] { return qor_core::box_piece(qor_pieces::Label(std::string(text))); });
  };
  SettingsSection with_extra =
      section("a", {SettingsRow(row_kind::Custom{label("custom content")}, TextSource(""))});
  with_extra = std::move(with_extra).with_extra(label("extra"));
  const NodeId panel = mount({std::move(with_extra)});
  const std::optional<qor_piece_settings::detail::CurrentPanel> current =
      qor_piece_settings::detail::current_panel();
  ASSERT_TRUE(current);
  ASSERT_EQ(current->slots->borrow()->size(), 2u);
  // Slots are listed in build order, the row's custom content before the section's extra. The
  // shared copies let the test change assigned_width on the very slots that the panel uses.
  const qor_piece_settings::SharedSlot custom = current->slots->borrow()->at(0);
  const qor_piece_settings::SharedSlot extra = current->slots->borrow()->at(1);
  ASSERT_TRUE(custom->node);
  const auto frame_width = [](NodeId node) {
    return qor_core::with_tree(
               [&](qor_core::Tree& tree) { return qor_core::TreeLayout(tree).frame(node); })
        ->width;
  };
  // No width is assigned yet, so the frame has the content's own width, unlike the 333 that is
  // expected at the end.
  const double natural = frame_width(*custom->node);
  EXPECT_GT(natural, 0) << "measured at what it is offered before a width is assigned";

  (void)qor_piece_settings::set_slot_width_if_changed(custom->key, 333);
  (void)qor_piece_settings::set_slot_width_if_changed(extra->key, 444);
  // A payload that reads as a key assigns the width of that one slot, or of none if the key is
  // unknown; the sum plus 100 is larger than both keys. A payload that is no number means all
  // slots, so both 333 and 444 arrive.
  const struct {
    std::string payload;
    std::optional<double> custom;
    std::optional<double> extra;
  } cases[] = {
      {std::to_string(extra->key + custom->key + 100), std::nullopt, std::nullopt},
      {std::to_string(custom->key), 333, std::nullopt},
      {"-", 333, 444},
      {"", 333, 444},
      {"abc", 333, 444},
      {"99999999999999999999999", 333, 444},
  };
  for (const auto& c : cases) {
    // Cleared for each case, or a width assigned by an earlier payload would pass for the result
    // of this one.
    custom->assigned_width.reset();
    extra->assigned_width.reset();
    send(panel, "qor-piece-settings:fill", c.payload);
    EXPECT_EQ(custom->assigned_width, c.custom) << "'" << c.payload << "'";
    EXPECT_EQ(extra->assigned_width, c.extra) << "'" << c.payload << "'";
  }
  EXPECT_EQ(frame_width(*custom->node), 333) << "laid out at the assigned width";
}

TEST_F(PanelInATree, TextsAndTheVisiblePageFollowTheirSources) {
  auto title = qor_reactive::Signal<std::string>::create("First");
  auto on = qor_reactive::Signal<bool>::create(false);
  SettingsRow row(row_kind::Toggle{on}, TextSource::reactive([title] { return title.get(); }));
  // Section "b" has no rows and so adds no action row, which makes the first entry of action_rows
  // the toggle of "a".
  const NodeId panel = mount({section("a", {std::move(row)}), section("b", {})});
  auto& state = shell(panel);
  GtkWidget* adw_row = state.action_rows.begin()->second.get();
  EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(adw_row)), "First");
  title.set("Second");
  // The new title reaches the widget through an effect and an update, so the loop has to run
  // before it is read.
  settle();
  EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(adw_row)), "Second");

  prefs_->selected_section.set("b");
  settle();
  EXPECT_EQ(qor_piece_settings::detail::visible_page_name(state), "b");
  adw_view_stack_set_visible_child_name(ADW_VIEW_STACK(state.host.get()), "a");
  // Read without settling: the widget's notification is handled within the call above, and the
  // selection is already written back.
  EXPECT_EQ(prefs_->selected_section.get_untracked(), "a") << "the user's choice comes back";
}

// Subpages on a preferences window: the panel's shell is made for a hand-made window.
class Subpages : public PanelInATree {
 protected:
  // mount() gives the panel a view-stack shell. Building again for the same node with a window
  // replaces the stored state with one that has a window. The current panel must then be set to
  // that new state, keeping the slot list, or pushes would still see the old shell.
  void SetUp() override {
    PanelInATree::SetUp();
    window_ = GRef<GtkWidget>::retain(adw_preferences_window_new());
    auto on = qor_reactive::Signal<bool>::create(false);
    panel_ = mount({section("a", {SettingsRow(row_kind::Toggle{on}, TextSource("T"))})});
    shell_fixed_ = qor_piece_settings::build_preferences_dialog(
        ShellProps{pages(1), "", root().bits()}, NodeId::from_bits(panel_.bits()), window_.get());
    const auto current = qor_piece_settings::detail::current_panel();
    slots_ = current->slots;
    qor_reactive::with_owner(owner_, [&] {
      qor_piece_settings::detail::set_current_panel(
          panel_, slots_, *qor_piece_settings::detail::panel_state_for_node(panel_));
    });
  }
  // The window goes before the tree, while the state that its close and unmount handlers may look
  // up still exists.
  void TearDown() override {
    gtk_window_destroy(GTK_WINDOW(window_.get()));
    PanelInATree::TearDown();
  }

  // The callback notes the owner it is built under, which lets a test see whether that owner was
  // disposed. It captures the fixture itself, so it must not be called after the fixture is gone.
  qor::SharedFn<qor_core::AnyPiece()> page(std::string text) {
    return qor::share_fn<qor_core::AnyPiece()>([this, text] {
      built_under_.push_back(qor_reactive::current_owner());
      return qor_core::box_piece(qor_pieces::Label(std::string(text)));
    });
  }
  // Null until a page has been pushed, and null again once the last one is closed.
  GtkWidget* view() { return shell(panel_).subpage_view; }

  GRef<GtkWidget> window_;
  GRef<GtkWidget> shell_fixed_;
  NodeId panel_;
  qor_piece_settings::detail::FillSlots slots_;
  std::vector<qor_reactive::OwnerKey> built_under_;
};

TEST_F(Subpages, PoppingAPageTakesItsOwnerRecordWidthAndContentOnce) {
  const std::size_t slots_before = slots_->borrow()->size();
  ASSERT_TRUE(qor_piece_settings::push_settings_subpage(prefs_, "First", page("one")));
  ASSERT_TRUE(qor_piece_settings::push_settings_subpage(prefs_, "Second", page("two")));
  ASSERT_NE(view(), nullptr);
  ASSERT_EQ(qor_toolkit_gtk::nav_view_stack(view()).size(), 2u);
  ASSERT_EQ(built_under_.size(), 2u);
  ASSERT_EQ(slots_->borrow()->size(), slots_before + 2);
  // Pushed pages append their slots, so they sit at the old size and one after it. Holding them
  // here keeps key and node readable after the panel has dropped the record.
  const qor_piece_settings::SharedSlot first = slots_->borrow()->at(slots_before);
  const qor_piece_settings::SharedSlot second = slots_->borrow()->at(slots_before + 1);
  ASSERT_TRUE(first->node && second->node);
  (void)qor_piece_settings::set_slot_width_if_changed(first->key, 100);
  (void)qor_piece_settings::set_slot_width_if_changed(second->key, 200);
  const auto contains = [](NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).contains(node); });
  };

  // The first page was hidden when the second covered it: it stays.
  EXPECT_TRUE(qor_reactive::owner_alive(built_under_[0]));
  EXPECT_TRUE(contains(*first->node));

  // Popping must end exactly one page: its owner, its node, its slot record and its stored width
  // all go, while the first page keeps all four, including the width of 100.
  ASSERT_TRUE(qor_toolkit_gtk::nav_view_pop(view()));
  settle();
  EXPECT_FALSE(qor_reactive::owner_alive(built_under_[1]));
  EXPECT_TRUE(qor_reactive::owner_alive(built_under_[0]));
  EXPECT_FALSE(contains(*second->node));
  EXPECT_TRUE(contains(*first->node));
  EXPECT_EQ(slots_->borrow()->size(), slots_before + 1);
  EXPECT_EQ(slots_->borrow()->back(), first);
  EXPECT_EQ(qor_piece_settings::slot_value_lookup(second->key), std::nullopt);
  EXPECT_EQ(qor_piece_settings::slot_value_lookup(first->key), 100);

  // The lowest page's back button closes the window's subpage and takes the page with it.
  GtkWidget* lowest = qor_toolkit_gtk::nav_view_stack(view()).front();
  // The lowest page has nothing beneath it in the navigation view, so its back button has to close
  // the subpage on the window itself.
  GtkWidget* back = find_icon_button(lowest, "go-previous-symbolic");
  ASSERT_NE(back, nullptr);
  g_signal_emit_by_name(back, "clicked");
  settle();
  EXPECT_FALSE(qor_reactive::owner_alive(built_under_[0]));
  EXPECT_FALSE(contains(*first->node));
  EXPECT_EQ(slots_->borrow()->size(), slots_before);
  EXPECT_EQ(view(), nullptr) << "the next page gets a new host";
}

TEST_F(Subpages, PushingIsRefusedWhereThereIsNoWindowToTakeThePage) {
  // The settings in the main window.
  auto in_window = std::make_shared<qor_piece_settings::InstalledPreferences>(*prefs_);
  in_window->in_window = true;
  EXPECT_FALSE(qor_piece_settings::push_settings_subpage(in_window, "T", page("x")));

  // A panel in a view stack.
  const NodeId stacked = qor_reactive::with_owner(owner_, [&] {
    return qor_core::build_any(*qor_piece_settings::preferences_panel_content(prefs_), root());
  });
  qor_core::relayout();
  ASSERT_TRUE(shell(stacked).view_stack);
  EXPECT_FALSE(qor_piece_settings::push_settings_subpage(prefs_, "T", page("x")));

  // A window panel whose node is gone.
  qor_reactive::with_owner(owner_, [&] {
    // Makes the window panel current again before its node is removed. The state is looked up
    // while the node still exists, so the refusal below can come only from the missing node and
    // not from the panel in the view stack.
    qor_piece_settings::detail::set_current_panel(
        panel_, slots_, *qor_piece_settings::detail::panel_state_for_node(panel_));
  });
  qor_core::detach_and_relayout(panel_);
  EXPECT_FALSE(qor_piece_settings::push_settings_subpage(prefs_, "T", page("x")));
  // The three refusals come before the page callback is called, so no owner, node or slot is left
  // behind to clean up.
  EXPECT_TRUE(built_under_.empty()) << "nothing was built";
}

}  // namespace
}  // namespace qor_piece_settings_test::settings_panel_gui_test
