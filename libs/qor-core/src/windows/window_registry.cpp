// Window records: adding them with their state signal, finding them, presenting and hiding.
#include <algorithm>
#include <utility>

#include "qor/thread_slot.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/size_class.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_windows.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/scope.hpp"
#include "windows/window_registry_impl.hpp"
#include "windows/window_state.hpp"

namespace qor_core {
namespace {

// One slot per thread, so a registry is never shared between threads.
thread_local constinit qor::ThreadSlot<qor::BorrowCell<WindowRegistry>> window_slot{"windows"};

// The mutable borrow lasts until f returns. Anything that borrows again, such as
// sync_front_window, notify_windows_changed or setting a state signal, has to wait until after the
// call. That is why the functions below copy out what they need first.
template <class F>
auto with_registry(F&& f) {
  auto windows = window_registry().borrow_mut();
  return f(windows->registry);
}

// The pointer goes stale as soon as a record is added or removed, so it must not leave the borrow
// it was found in.
WindowRecord* find_record(WindowRegistryRecords& registry, NodeId root) {
  auto found = std::find_if(registry.records.begin(), registry.records.end(),
                            [&](const WindowRecord& r) { return r.root == root; });
  return found == registry.records.end() ? nullptr : &*found;
}

// Only native windows are tested for their hidden flag; for a dialog or a cover the answer is
// false.
bool is_hidden_native(const WindowRecord& record) {
  const auto* native = std::get_if<window_kind::Native>(&record.kind);
  return native != nullptr && native->hidden;
}

void send_window_command(NodeId root, const WindowCommand& command) {
  with_tree([&](Tree& tree) { TreeWindows(tree).set_window_state(root, command); });
}

// Pushes each new value of the state signal to the native window, unless the native window
// reported that value itself.
void create_state_effect(NodeId root, qor_reactive::Signal<WindowState> state,
                         std::shared_ptr<WindowState> echo) {
  // Starts at Normal like the signal itself, so the effect's first run only subscribes and sends
  // no command.
  auto last = std::make_shared<WindowState>(WindowState::Normal);
  qor_reactive::Effect::create([root, state, echo, last] {
    const WindowState value = state.get();
    if (value == *last) return;
    // Keeps state the effect's only dependency, whatever the code inside reads.
    qor_reactive::untracked([&] {
      // The record is looked up on each run. After the window has closed, or for a dialog or
      // cover, there is no native window to command. The borrow ends before the command is sent.
      const bool native = with_registry([&](WindowRegistryRecords& registry) {
        const WindowRecord* record = find_record(registry, root);
        return record != nullptr && std::holds_alternative<window_kind::Native>(record->kind);
      });
      // When the user maximises the window, report_state sets echo to Maximized and then the
      // signal, so the values match and nothing is sent back. When the program sets Maximized
      // while echo is still Normal, the command goes out.
      if (value != *echo && native) send_window_command(root, window_command::SetState{value});
    });
    *last = value;
  });
}

}  // namespace

qor::BorrowCell<WindowRegistry>& window_registry() { return record_beside_tree(window_slot); }

namespace detail {

void sync_front_window() {
  // Stays a default NodeId when no shown window is active, which clears the former front window.
  NodeId front;
  {
    auto windows = window_registry().borrow();
    for (const WindowRecord& record : windows->registry.records) {
      if (record.active && !is_hidden_native(record)) {
        front = record.root;
        break;
      }
    }
  }
  tree_state().front_window = front;
}

void add_window_record(NodeId root, qor_reactive::OwnerKey owner, WindowKind kind,
                       std::optional<std::string> key, std::optional<std::string> frame_key,
                       bool auxiliary) {
  // One cell shared by the record and the effect: report_state writes it through the record, and
  // the effect compares against it.
  auto echo = std::make_shared<WindowState>(WindowState::Normal);
  // The signal and its effect are created under the window's owner, so disposing that owner in
  // window_closed ends both. This happens before the registry is borrowed, because the effect may
  // borrow it when it runs.
  qor_reactive::Signal<WindowState> state = qor_reactive::with_owner(owner, [&] {
    auto signal = qor_reactive::Signal<WindowState>::create(WindowState::Normal);
    create_state_effect(root, signal, echo);
    return signal;
  });
  with_registry([&](WindowRegistryRecords& registry) {
    // The new record is added as the active one, so the others give up the mark first and at most
    // one record is active.
    for (WindowRecord& record : registry.records) record.active = false;
    registry.records.push_back(WindowRecord{std::move(key), std::move(frame_key), std::move(kind),
                                            root, owner,
                                            std::make_shared<std::vector<qor::SharedFn<void()>>>(),
                                            state, echo, auxiliary, true});
  });
  sync_front_window();
}

namespace {

void report_state(NodeId root, std::uint8_t state) {
  // Only 0 to 3 are turned into a WindowState; a report of 4 or more is dropped and changes
  // neither the echo nor the signal.
  if (state > 3) return;
  const auto value = static_cast<WindowState>(state);
  std::optional<qor_reactive::Signal<WindowState>> signal;
  with_registry([&](WindowRegistryRecords& registry) {
    if (WindowRecord* record = find_record(registry, root)) {
      *record->state_echo = value;
      signal = record->state;
    }
  });
  // Set after the borrow ends, because a change can run the state effect, which borrows the
  // registry. The echo has to be written before this, or the effect would send the reported state
  // back to the window.
  if (signal) signal->set_if_changed(value);
}

void report_active(NodeId root, bool active) {
  with_registry([&](WindowRegistryRecords& registry) {
    // Without this check, activation of an unregistered root would clear the mark on every record.
    if (find_record(registry, root) == nullptr) return;
    for (WindowRecord& record : registry.records) {
      // Activation moves the mark to this window, while deactivation clears only its own. If B
      // reports active before A reports inactive, A's late report leaves B marked.
      if (active) {
        record.active = record.root == root;
      } else if (record.root == root) {
        record.active = false;
      }
    }
  });
  sync_front_window();
  notify_windows_changed();
}

// The native side reports the close from inside its own signal; the bookkeeping runs on the
// next turn of the main loop.
void post_window_closed(NodeId root) {
  // Captures only the id, so a window that is gone by then does no harm: window_closed finds no
  // record and returns. The same holds when a close is posted twice.
  qor_reactive::post_main_task([root] { window_closed(root); });
}

// Escape over a dialog the backend presented: the dialog closes as its own close would close
// it. The main window is never closed this way. On the next turn, out of the native report.
void post_dismiss(NodeId root) {
  qor_reactive::post_main_task([root] {
    // Checked when the task runs, not when it is posted, and copied out first because close_window
    // borrows the registry.
    const bool main = with_registry([&](WindowRegistryRecords& registry) {
      return registry.main_window && *registry.main_window == root;
    });
    if (!main) close_window(root);
  });
}

void resize_cover(NodeId root, const CoverSize& size, double width, double height) {
  {
    auto stored = size->borrow_mut();
    // A repeated report of the same size ends here without another layout pass. The stored size is
    // released before the tree is used.
    if (*stored && (*stored)->width == width && (*stored)->height == height) return;
    *stored = Size{width, height};
  }
  with_tree([&](Tree& tree) {
    TreeWindows(tree).set_window_size(root, width, height);
    TreeLayout layout(tree);
    layout.request_layout();
    layout.commit_layout();
  });
}

}  // namespace

void install_window_event_handler(NodeId root) {
  // The handler captures only the root id and looks the record up for each event, so it keeps no
  // pointer into the registry.
  auto handler = qor::share_fn<void(const TreeEvent&)>([root](const TreeEvent& event) {
    if (const auto* reported = event.get_if<TreeEvent::WindowStateChanged>()) {
      report_state(root, reported->state);
    } else if (const auto* active = event.get_if<TreeEvent::ActiveChanged>()) {
      report_active(root, active->active);
    } else if (const auto* resized = event.get_if<TreeEvent::WindowResized>()) {
      // The tree gets the new size before the size class is set, so whatever reacts to the class
      // finds the size already in place.
      with_tree([&](Tree& tree) {
        TreeWindows(tree).set_window_size(root, resized->width, resized->height);
      });
      set_size_class(root, height_class(resized->height), width_class(resized->width));
    } else if (event.get_if<TreeEvent::CloseRequested>() != nullptr) {
      post_window_closed(root);
    } else if (event.get_if<TreeEvent::NavigationBack>() != nullptr) {
      post_dismiss(root);
    }
  });
  with_tree([&](Tree& tree) { TreeHandlers(tree).add_handler(root, std::move(handler)); });
  flush_tree_work();
}

void install_cover_event_handler(NodeId root, CoverSize size, std::shared_ptr<bool> hidden) {
  auto handler = qor::share_fn<void(const TreeEvent&)>([root, size,
                                                        hidden](const TreeEvent& event) {
    if (const auto* resized = event.get_if<TreeEvent::Resized>()) {
      resize_cover(root, size, resized->width, resized->height);
    } else if (event.get_if<TreeEvent::NavigationBack>() != nullptr) {
      // Dismissed by the user: hidden like close_window hides it.
      if (!std::exchange(*hidden, true)) {
        with_tree([&](Tree& tree) {
          TreeNodeProps(tree).update_props(root, qor::AnyRef(cover_update(kCoverDismissed)), false);
        });
      }
    } else if (event.get_if<TreeEvent::CoverClosed>() != nullptr) {
      // Only a cover still marked hidden is cleaned up. If the flag has been cleared by the time
      // the close is reported, the report is ignored and the record stays.
      if (*hidden) post_window_closed(root);
    }
    // Runs after every event, whichever branch was taken, and even when none was.
    finish_tree_use(tree_state());
  });
  with_tree([&](Tree& tree) { TreeHandlers(tree).add_handler(root, std::move(handler)); });
  flush_tree_work();
}

}  // namespace detail

qor_reactive::Signal<std::uint64_t> windows_changed_signal() {
  // The signal is created on first use, between two borrows so that the registry is free
  // meanwhile. It belongs to the root owner and not to a window, so closing a window does not
  // dispose of it.
  std::optional<qor_reactive::Signal<std::uint64_t>> changed =
      with_registry([](WindowRegistryRecords& registry) { return registry.changed; });
  if (changed) return *changed;
  auto signal = qor_reactive::with_owner(
      qor_reactive::root_owner(), [] { return qor_reactive::Signal<std::uint64_t>::create(0); });
  with_registry([&](WindowRegistryRecords& registry) { registry.changed = signal; });
  return signal;
}

// The number carries no meaning beyond being different from before; it makes readers of the signal
// look at the windows again. Call it without a registry borrow, since fetching the signal takes
// one.
void notify_windows_changed() {
  windows_changed_signal().update([](std::uint64_t& revision) { ++revision; });
}

// Has to come before register_main_window if its frame key is to be used, because the key is read
// there once.
void register_main_description(AppDescription description) {
  with_registry(
      [&](WindowRegistryRecords& registry) { registry.main_description = std::move(description); });
}

std::optional<AppDescription> main_window_description() {
  return with_registry([](WindowRegistryRecords& registry) { return registry.main_description; });
}

void register_main_window(NodeId root, qor_reactive::OwnerKey owner) {
  // The 0 is the auxiliary flag: the main window is primary and keeps the application running
  // under the quit rule. Its frame key is left empty here and filled in by restore_window_frame.
  detail::add_window_record(root, owner, window_kind::Native{}, std::nullopt, std::nullopt, 0);
  notify_windows_changed();
  detail::install_window_event_handler(root);
  with_registry([&](WindowRegistryRecords& registry) { registry.main_window = root; });
  set_main_window_id(root);
  const std::optional<std::string> frame_key =
      with_registry([](WindowRegistryRecords& registry) -> std::optional<std::string> {
        if (!registry.main_description) return std::nullopt;
        return registry.main_description->frame_key;
      });
  // Comes last because restoring needs the record to be registered, and the state signal in it to
  // apply a maximised state.
  if (frame_key) restore_window_frame(root, *frame_key);
}

std::optional<NodeId> window_id_by_key(std::string_view key) {
  return with_registry([&](WindowRegistryRecords& registry) -> std::optional<NodeId> {
    for (const WindowRecord& record : registry.records) {
      // A record without a key never matches. A native window hidden by close_window is skipped
      // although its record remains, so its key counts as free. Among several matches the first
      // registered wins.
      if (record.key == key && !is_hidden_native(record)) return record.root;
    }
    return std::nullopt;
  });
}

std::optional<NodeId> window_root_for_key(std::string_view key) {
  std::optional<std::pair<NodeId, bool>> found =
      with_registry([&](WindowRegistryRecords& registry) -> std::optional<std::pair<NodeId, bool>> {
        for (const WindowRecord& record : registry.records) {
          if (record.key == key && !is_hidden_native(record)) {
            return std::pair{record.root, std::holds_alternative<window_kind::Cover>(record.kind)};
          }
        }
        return std::nullopt;
      });
  if (!found) return std::nullopt;
  // A cover's key leads to the tree's root and not to the cover's own node. The kind is carried
  // out of the borrow as a bool so that the tree is asked only after the registry is released.
  if (found->second) return with_tree([](Tree& tree) { return TreeStructure(tree).root(); });
  return found->first;
}

NodeId active_window_or_root() {
  if (std::optional<NodeId> front = front_window_id()) return *front;
  return with_tree([](Tree& tree) { return TreeStructure(tree).root(); });
}

std::optional<NodeId> registered_main_window_id() {
  return with_registry([](WindowRegistryRecords& registry) -> std::optional<NodeId> {
    // window_closed removes the record but leaves main_window set, so the id counts only while a
    // record with that root still exists.
    if (!registry.main_window || find_record(registry, *registry.main_window) == nullptr) {
      return std::nullopt;
    }
    return registry.main_window;
  });
}

// A copy in order of registration, with hidden and auxiliary windows included. Callers can close
// windows while looping over it.
std::vector<NodeId> window_ids() {
  return with_registry([](WindowRegistryRecords& registry) {
    std::vector<NodeId> ids;
    for (const WindowRecord& record : registry.records) ids.push_back(record.root);
    return ids;
  });
}

std::optional<qor_reactive::Signal<WindowState>> window_state_signal(NodeId root) {
  return with_registry(
      [&](WindowRegistryRecords& registry) -> std::optional<qor_reactive::Signal<WindowState>> {
        const WindowRecord* record = find_record(registry, root);
        if (record == nullptr) return std::nullopt;
        // The signal belongs to the window's owner, which window_closed disposes of, so do not
        // rely on it past the window's life.
        return record->state;
      });
}

void on_window_close(NodeId root, qor::SharedFn<void()> callback) {
  with_registry([&](WindowRegistryRecords& registry) {
    if (WindowRecord* record = find_record(registry, root)) {
      // Callbacks run in the order they were added. For a root without a record, the callback is
      // dropped.
      record->on_close->push_back(std::move(callback));
    }
  });
}

// Brings forward a native window that is already shown; a hidden one, a dialog, a cover or an
// unknown root is left alone. The active mark moves at once, without waiting for the native side
// to report it.
void present_window(NodeId root) {
  const bool shown = with_registry([&](WindowRegistryRecords& registry) {
    const WindowRecord* record = find_record(registry, root);
    if (record == nullptr || !std::holds_alternative<window_kind::Native>(record->kind) ||
        is_hidden_native(*record)) {
      return false;
    }
    for (WindowRecord& r : registry.records) r.active = r.root == root;
    return true;
  });
  if (!shown) return;
  detail::sync_front_window();
  notify_windows_changed();
  with_tree([&](Tree& tree) { TreeWindows(tree).present_window(root); });
}

void apply_remembered_frame(NodeId root, const FrameRect& frame, bool maximized,
                            std::vector<FrameRect> work_areas) {
  // With no monitors listed, one area at 0, 0 with the size of the tree's root stands in, or an
  // empty one when the root has no frame.
  if (work_areas.empty()) {
    const std::optional<Rect> main =
        with_tree([](Tree& tree) { return TreeLayout(tree).frame(TreeStructure(tree).root()); });
    work_areas.push_back(FrameRect{0, 0, main ? main->width : 0, main ? main->height : 0});
  }
  std::optional<std::pair<bool, qor_reactive::Signal<WindowState>>> record =
      with_registry([&](WindowRegistryRecords& registry)
                        -> std::optional<std::pair<bool, qor_reactive::Signal<WindowState>>> {
        const WindowRecord* r = find_record(registry, root);
        if (r == nullptr) return std::nullopt;
        return std::pair{std::holds_alternative<window_kind::Native>(r->kind), r->state};
      });
  if (!record) return;
  if (record->first) {
    window_command::SetFrame command;
    // A frame that frame_visible_on rejects, for example from a monitor since removed, gets no
    // origin. The remembered size is still sent, and the position is left out of the command.
    if (frame_visible_on(frame, work_areas)) command.origin = std::pair{frame.x, frame.y};
    command.size = std::pair{frame.width, frame.height};
    send_window_command(root, command);
  }
  // Goes through the signal after SetFrame, so the normal frame is sent before the state effect
  // asks for Maximized. For a window that is not native, the signal changes but no command
  // follows.
  if (maximized) record->second.set_if_changed(WindowState::Maximized);
}

}  // namespace qor_core
