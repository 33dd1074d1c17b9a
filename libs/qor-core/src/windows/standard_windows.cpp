// Opening windows from a description: the preferences and about windows, other keyed windows,
// and the cover shown in the main window when the backend opens no window.
#include "qor_core/standard_windows.hpp"

#include <optional>
#include <utility>

#include "menus/command_state.hpp"
#include "qor/log.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/menus.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_windows.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "windows/window_registry_impl.hpp"
#include "windows/window_state.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kWindowsLog = "qor_core::windows";

constexpr std::string_view kPreferencesKey = "qor.preferences";

// Holds the registry's mutable borrow only while `f` runs. `f` must not call anything that borrows
// the registry again, so the functions below move or copy values out and act on them afterwards.
template <class F>
auto with_window_registry(F&& f) {
  auto windows = window_registry().borrow_mut();
  return f(windows->registry);
}

template <class F>
void with_standard_ids(F&& f) {
  auto commands = command_registry().borrow_mut();
  f(commands->standard);
}

// Presents a keyed window again: shows a hidden cover or brings a native window forward.
void present_again(NodeId root) {
  show_cover(root);
  present_window(root);
}

// Runs the content callback with the window's owner current and inside the window's scope. Empty
// content builds nothing.
void build_content(NodeId root, qor_reactive::OwnerKey owner, const WindowContent& content) {
  if (!content) return;
  qor_reactive::with_owner(owner, [&] { with_window_scope(root, [&] { (*content)(root); }); });
}

// Completes a window the backend has opened. The record, the event handler and any remembered
// frame come before the content, so the content is built in a window that is already registered.
// The change is announced twice: once when the record exists and again when content and size are
// settled.
NodeId open_native(const AppDescription& description, const WindowContent& content,
                   qor_reactive::OwnerKey owner, NodeId root) {
  detail::add_window_record(root, owner, window_kind::Native{}, description.window_key,
                            description.frame_key, description.auxiliary);
  notify_windows_changed();
  detail::install_window_event_handler(root);
  if (description.frame_key) restore_window_frame(root, *description.frame_key);
  build_content(root, owner, content);
  // The content was only just built, so it has to be laid out before its bottom edge can be read
  // below.
  relayout();
  // A window that follows its content's height shrinks to it, never grows past its own height.
  if (description.size_to_content) {
    // For a described height of 600, a bottom of 420 resizes the content to 420, while 600 or 900
    // changes nothing. A bottom of 0 is skipped too, as it would collapse the window.
    const double bottom = first_child_bottom(root);
    if (bottom > 0 && bottom < description.height) {
      set_window_content_size(root, description.width, bottom);
    }
  }
  notify_windows_changed();
  return root;
}

// A dialog over the main window: its content is built by the dialog itself, later.
NodeId open_dialog(const AppDescription& description, WindowContent content,
                   qor_reactive::OwnerKey owner, NodeId root) {
  // The content moves into the record for later use, so unlike open_native this neither builds nor
  // lays out anything.
  detail::add_window_record(root, owner, window_kind::Dialog{description.title, std::move(content)},
                            description.window_key, description.frame_key, description.auxiliary);
  notify_windows_changed();
  detail::install_window_event_handler(root);
  return root;
}

// The application menu's entry for a standard window: its handler is registered once per thread,
// then the menu is rebuilt so the entry appears.
void ensure_menu_entry(CommandId (*current)(), void (*store)(CommandId), bool (*open)()) {
  // An id of 0 means no handler is registered yet; storing the new id keeps later calls from
  // adding another. The handler calls `open`, which looks up the current registration each time,
  // so registering again needs no new handler.
  if (current() == 0) store(register_menu_handler(qor::share_fn<void()>([open] { open(); })));
  menu_model_snapshot();
}

}  // namespace

// Opens a window, or presents the one already open under the same key instead of making a second.
// The backend's answer picks the form: a native window when opened, a dialog when pending, a cover
// in the main window when it failed. Without a key each call opens another window.
NodeId open_window(AppDescription description, WindowContent content) {
  if (description.window_key) {
    if (std::optional<NodeId> open = window_id_by_key(*description.window_key)) {
      present_again(*open);
      return *open;
    }
  }
  // Placed under the root owner, not the caller's, so the window outlives the scope that opened
  // it. It is made ahead of the backend's answer because all three forms need it.
  const qor_reactive::OwnerKey owner = qor_reactive::create_owner_under(qor_reactive::root_owner());
  const WindowOpening opened = with_tree([&](Tree& tree) {
    return TreeWindows(tree).open_window(description, description.auxiliary,
                                         Size{description.width, description.height});
  });
  switch (opened.form) {
    case WindowOpenForm::Opened:
      return open_native(description, content, owner, opened.root);
    case WindowOpenForm::Pending:
      return open_dialog(description, std::move(content), owner, opened.root);
    case WindowOpenForm::Failed:
      break;
  }
  // A missing key travels as an empty string, which open_cover turns back into no key.
  return open_cover(description.window_key.value_or(""), description.auxiliary, owner,
                    std::move(content));
}

// Registers the preferences window, replacing any earlier registration. Nothing opens until
// open_preferences runs.
void register_preferences(AppDescription description, WindowContent content) {
  // Declared outside the borrow so that the old registration is destroyed after the registry is
  // released: destroying its callbacks may run code that borrows the registry.
  std::optional<std::pair<WindowContent, AppDescription>> previous;
  with_window_registry([&](WindowRegistryRecords& registry) {
    previous =
        std::exchange(registry.preferences, std::pair{std::move(content), std::move(description)});
  });
  ensure_menu_entry(&preferences_command_id, &set_preferences_command_id, &open_preferences);
}

void register_about(qor::SharedFn<void()> opener) {
  // Outlives the borrow for the same reason as in register_preferences.
  qor::SharedFn<void()> previous;
  with_window_registry([&](WindowRegistryRecords& registry) {
    previous = std::exchange(registry.about_opener, std::move(opener));
  });
  ensure_menu_entry(&about_command_id, &set_about_command_id, &open_about);
}

void register_about(AppDescription description, WindowContent content) {
  register_about(
      qor::share_fn<void()>([description = std::move(description), content = std::move(content)] {
        // Passed as copies, so the opener can run any number of times.
        open_window(description, content);
      }));
}

// Runs the registered opener and returns true once it has run, whatever became of the window;
// false means that none is registered.
bool open_about() {
  // Copied out of the registry so that the opener runs after the borrow has ended: opening a
  // window uses the registry itself.
  qor::SharedFn<void()> opener =
      with_window_registry([](WindowRegistryRecords& registry) { return registry.about_opener; });
  if (!opener) {
    qor::log(qor::Level::Warn, kWindowsLog, "open_about without register_about — ignored");
    return false;
  }
  (*opener)();
  return true;
}

// Opens the registered preferences window and returns false when there is none.
bool open_preferences() {
  std::optional<std::pair<WindowContent, AppDescription>> registration =
      with_window_registry([](WindowRegistryRecords& registry) { return registry.preferences; });
  if (!registration) {
    qor::log(qor::Level::Warn, kWindowsLog,
             "open_preferences without register_preferences — ignored");
    return false;
  }
  // Moves from the local copy only; the registry keeps its registration for the next call.
  AppDescription description = std::move(registration->second);
  // Key and auxiliary flag are set here whatever the registration holds. The fixed key makes a
  // second call present the open window instead of adding another.
  description.window_key = std::string(kPreferencesKey);
  description.auxiliary = true;
  open_window(std::move(description), std::move(registration->first));
  return true;
}

// Shows the content in a cover node under the main window's root. The node is attached, listed and
// recorded first, then the event handler is installed and the content built; the update that shows
// the cover comes last, so it does not appear without its content.
NodeId open_cover(std::string_view key, bool presentation, qor_reactive::OwnerKey owner,
                  WindowContent content) {
  // One flag shared by the window record and the event handler, so both see the same hidden state.
  auto hidden = std::make_shared<bool>(false);
  const NodeId main_root = with_tree([](Tree& tree) { return TreeStructure(tree).root(); });
  CoverProps props;
  std::uint8_t shown = kCoverShown;
  if (presentation) {
    const SizeClass size = read_size_class_untracked(main_root);
    if (size.width != SizeClass::kUnknown && size.height != 0) {
      props.sheet = true;  // compact
      // The sheet property is set either way; only the shown value depends on whether the backend
      // supports sheets.
      if (with_tree([](Tree& tree) {
            return tree.backend().capability_support(Cap::CoverSheet);
          }) == SupportLevel::Unsupported) {
        shown = kCoverSheet;
      }
    }
  }
  // Starts empty and is shared by the layout and the event handler. Until it holds a size, the
  // layout places no children.
  auto size = std::make_shared<qor::BorrowCell<std::optional<Size>>>();
  const NodeId cover = with_tree([&](Tree& tree) {
    return TreeStructure(tree).create_node("qor.cover", qor::AnyRef(props), cover_layout(size), {},
                                           true, false, owner);
  });
  with_tree([&](Tree& tree) {
    TreeStructure(tree).append_child(main_root, cover);
    // Listed at 0 by 0, since the children's size comes from the shared cell and not from this
    // entry.
    TreeWindows(tree).add_window(cover, 0, 0);
  });
  detail::add_window_record(cover, owner, window_kind::Cover{cover, hidden},
                            key.empty() ? std::nullopt : std::optional<std::string>(key),
                            std::nullopt, presentation);
  notify_windows_changed();
  detail::install_cover_event_handler(cover, size, hidden);
  build_content(cover, owner, content);
  // The cover is marked before the layout is requested and committed, so the content built just
  // above is taken in before this function returns.
  with_tree([&](Tree& tree) {
    TreeNodeProps(tree).update_props(cover, qor::AnyRef(cover_update(shown)), false);
    TreeLayout layout(tree);
    layout.mark_needs_layout(cover);
    layout.request_layout();
    layout.commit_layout();
  });
  notify_windows_changed();
  return cover;
}

// Swaps sections and opener under one borrow, so settings_route cannot pair new sections with an
// old opener. The old values are destroyed after the borrow ends.
void register_settings_sections(std::vector<SettingsSectionRoute> sections,
                                qor::SharedFn<bool(std::string_view)> open_path) {
  std::vector<SettingsSectionRoute> previous;
  qor::SharedFn<bool(std::string_view)> previous_open;
  with_window_registry([&](WindowRegistryRecords& registry) {
    previous = std::exchange(registry.settings_sections, std::move(sections));
    previous_open = std::exchange(registry.open_settings_path, std::move(open_path));
  });
}

// Opens what a route names and tells whether that worked. The names about and settings are taken
// first, so a section with either name is not reached. Otherwise the first visible section of that
// name goes to the registered opener; an unknown route, a hidden section or a missing opener gives
// false.
bool settings_route(std::string_view route) {
  if (route == "about") return open_about();
  if (route == "settings") return open_preferences();
  std::vector<SettingsSectionRoute> sections;
  qor::SharedFn<bool(std::string_view)> open_path;
  // Copied out so that the opener, like the predicates, runs with the registry released and may
  // even register new sections.
  with_window_registry([&](WindowRegistryRecords& registry) {
    sections = registry.settings_sections;
    open_path = registry.open_settings_path;
  });
  if (!open_path) return false;
  for (const SettingsSectionRoute& section : sections) {
    if (section.name != route) continue;
    // The predicate runs with the registry released: it may read anything.
    if (section.visible && !(*section.visible)()) continue;
    return (*open_path)(route);
  }
  return false;
}

// Returns a copy, so the registry's borrow ends here and a setter can safely follow.
StandardCommandIds standard_command_ids() { return command_registry().borrow()->standard; }
CommandId preferences_command_id() { return standard_command_ids().preferences; }
CommandId about_command_id() { return standard_command_ids().about; }
CommandId new_window_command_id() { return standard_command_ids().new_window; }
CommandId check_for_updates_command_id() { return standard_command_ids().check_for_updates; }
// Changes this id and leaves the others alone. Setting it to 0 makes the next register_preferences
// register a new menu handler.
void set_preferences_command_id(CommandId id) {
  with_standard_ids([&](StandardCommandIds& ids) { ids.preferences = id; });
}
void set_about_command_id(CommandId id) {
  with_standard_ids([&](StandardCommandIds& ids) { ids.about = id; });
}
void set_new_window_command_id(CommandId id) {
  with_standard_ids([&](StandardCommandIds& ids) { ids.new_window = id; });
}
void set_check_for_updates_command_id(CommandId id) {
  with_standard_ids([&](StandardCommandIds& ids) { ids.check_for_updates = id; });
}

}  // namespace qor_core
