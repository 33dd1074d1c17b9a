/*
 * Turns a window's toolbar items into a declaration and keeps it in step with reactive state.
 * Conversion reads an item's current values untracked into a plain spec, registers its callbacks
 * as commands and queues the effects that follow its state. The builders run that queue after they
 * have sent the specs, because the patches find their items by target and id. A fixed list is
 * declared once and then patched, while a producer's list starts as an empty declaration whose
 * items are replaced at each run of one effect.
 */
#include "qor_pieces/toolbar/toolbar.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "qor_core/commands.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

using qor_core::ItemSpec;
using qor_core::ToolbarEvent;
using Texts = std::vector<std::pair<std::string, std::optional<std::string>>>;
// Effects that follow a declared item's state; started once the items are declared, so that
// what they send at creation reaches the declaration.
using Followers = std::vector<qor::UniqueFunction<void()>>;

// The binding's value, tracked; none once the binding is disposed, so an effect outliving its
// binding skips its run instead of panicking.
template <class T>
std::optional<T> read_live(const qor_reactive::Binding<T>& binding) {
  using Src = typename qor_reactive::Binding<T>::Source;
  // The lookup of the source is untracked, but the `get()` below runs in the caller's tracking
  // context. An effect that calls this therefore subscribes to the value and not to the signal
  // holding the source.
  std::optional<Src> source = qor_reactive::untracked(
      [&] { return binding.signal().try_with([](const Src& s) { return s; }); });
  // The outer optional is empty when the signal can no longer be read, the inner test catches a
  // null source; both count as no value.
  if (!source || !*source) return std::nullopt;
  return (*source)->get();
}

// For reads during conversion. In `build_reactive` conversion runs inside an effect, and a tracked
// read here would rebuild the whole list at every change of a picker or toggle.
template <class T>
std::optional<T> read_live_untracked(const qor_reactive::Binding<T>& binding) {
  return qor_reactive::untracked([&] { return read_live(binding); });
}

// Records `make(value)` whenever the value `read` answers differs from the last one recorded,
// starting from `first`; nothing once `read` answers none.
template <class T, class Read, class Make>
void follow_state(Followers& followers, ToolbarTarget target, T first, Read read, Make make) {
  // Calling a follower moves `read` and `make` on into the effect, so it can be called once;
  // `run_followers` drops the list afterwards for that reason.
  followers.push_back([target, first, read = std::move(read), make = std::move(make)]() mutable {
    qor_reactive::Effect::sync_from(
        std::optional<T>(first), std::move(read),
        [target, make = std::move(make)](const std::optional<T>& value) {
          // A none is a change too and arrives here, but it sends no patch, so the item keeps the
          // state it showed last.
          if (value) qor_core::set_toolbar_item_state(target, make(*value));
        });
  });
}

void run_followers(Followers& followers) {
  for (auto& follower : followers) follower();
  followers.clear();
}

// The spec is a snapshot. Later changes reach the item through the closures pushed to `followers`,
// which the caller has to run. The item is consumed field by field, so anything needed later must
// be copied before its field is moved.
ItemSpec convert_item(ToolbarItem item, ToolbarTarget target, qor_core::ToolbarPane pane,
                      Followers& followers) {
  ItemSpec spec;
  spec.id = item.id;
  spec.label = read_text_untracked(item.label).value_or(std::string());
  spec.tooltip = read_text_untracked(item.tooltip_text);
  spec.icon = item_icon(std::move(item.icon));
  // The closures below outlive `item`, so they capture this copy of the id.
  const std::string id = item.id;
  // Null when the item has no handler. Button and menu then get no command, while picker and
  // toggles still register one, since their binding or displayed state has to be handled as well.
  qor_core::MenuHandler handler = std::move(item.handler);

  std::visit(
      [&](auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, toolbar_kind::Action>) {
          spec.kind = qor_core::item::Button{};
          if (handler) spec.command = qor_core::register_menu_handler(std::move(handler));
        } else if constexpr (std::is_same_v<K, toolbar_kind::Choice>) {
          const std::size_t count = kind.options.size();
          const std::uint64_t raw = read_live_untracked(kind.selected).value_or(0);
          // A selection past the end shows the last option: with 3 options, 7 becomes 2. The empty
          // list is handled apart because `count - 1` would wrap around to a huge number.
          const std::uint64_t clamped = count == 0 ? 0 : std::min<std::uint64_t>(raw, count - 1);
          qor_core::item::Picker picker;
          for (ChoiceOption& option : kind.options) {
            picker.options.push_back(
                qor_core::PickerOption{read_text_untracked(option.label).value_or(std::string()),
                                       item_icon(std::move(option.icon))});
          }
          picker.selected = static_cast<std::size_t>(clamped);
          spec.kind = std::move(picker);
          spec.command =
              qor_core::register_toolbar_handler(qor::share_fn<void(const ToolbarEvent&)>(
                  [binding = kind.selected, handler](const ToolbarEvent& event) {
                    // A picker reports its index as a double; events holding another type are
                    // ignored.
                    const double* value = std::get_if<double>(&event);
                    if (value == nullptr) return;
                    // The floor at 0 matters because converting a negative double to an unsigned
                    // type is undefined: -1.0 becomes 0, and 1.9 is cut to 1. The binding is
                    // written before the handler runs, so the handler already reads the new
                    // selection.
                    binding.set(static_cast<std::uint64_t>(std::max(*value, 0.0)));
                    if (handler) (*handler)();
                  }));
          follow_state<std::uint64_t>(
              followers, target, clamped, [binding = kind.selected] { return read_live(binding); },
              [id](std::uint64_t index) {
                return qor_core::ItemPatch(
                    qor_core::patch::Selected{id, static_cast<std::size_t>(index)});
              });
        } else if constexpr (std::is_same_v<K, toolbar_kind::Toggle>) {
          const bool on = read_live_untracked(kind.on).value_or(false);
          spec.kind = qor_core::item::Toggle{on};
          spec.command =
              qor_core::register_toolbar_handler(qor::share_fn<void(const ToolbarEvent&)>(
                  [binding = kind.on, handler](const ToolbarEvent& event) {
                    const bool* value = std::get_if<bool>(&event);
                    if (value == nullptr) return;
                    binding.set(*value);
                    if (handler) (*handler)();
                  }));
          follow_state<bool>(
              followers, target, on, [binding = kind.on] { return read_live(binding); },
              [id](bool value) {
                return qor_core::ItemPatch(qor_core::patch::Active{id, value});
              });
        } else if constexpr (std::is_same_v<K, toolbar_kind::ToggleShowing>) {
          // This kind has no binding to write. The closure tells the state, and the handler is the
          // means by which a click can change it.
          qor::SharedFn<bool()> showing = kind.showing;
          const bool on = qor_reactive::untracked([&] { return (*showing)(); });
          spec.kind = qor_core::item::Toggle{on};
          spec.command =
              qor_core::register_toolbar_handler(qor::share_fn<void(const ToolbarEvent&)>(
                  [showing, handler, target, id](const ToolbarEvent& event) {
                    const bool* value = std::get_if<bool>(&event);
                    if (value == nullptr) return;
                    const bool before = qor_reactive::untracked([&] { return (*showing)(); });
                    // The event carries the state the click asks for. If the closure already
                    // answers that state, calling the handler could undo it, so the call is
                    // skipped.
                    if (*value != before && handler) (*handler)();
                    // The native toggle follows the closure, not the click.
                    const bool now = qor_reactive::untracked([&] { return (*showing)(); });
                    // Sent even when nothing changed, because the follower below reacts to changes
                    // of the closure's answer alone. If a click asks for true and the handler
                    // leaves the closure at false, this patch sets the native toggle back to
                    // false.
                    qor_core::set_toolbar_item_state(target, qor_core::patch::Active{id, now});
                  }));
          follow_state<bool>(
              followers, target, on, [showing] { return std::optional<bool>((*showing)()); },
              [id](bool value) {
                return qor_core::ItemPatch(qor_core::patch::Active{id, value});
              });
        } else if constexpr (std::is_same_v<K, toolbar_kind::Menu>) {
          spec.kind = qor_core::item::Menu{convert_menu_entries(std::move(kind.entries))};
          if (handler) spec.command = qor_core::register_menu_handler(std::move(handler));
        } else if constexpr (std::is_same_v<K, toolbar_kind::Caption>) {
          spec.kind = qor_core::item::Label{};
        } else {
          // Captions and separators register no command, so a handler set on one of them is
          // dropped.
          spec.kind = qor_core::item::Separator{};
        }
      },
      item.kind);

  // A source holds either a producer or a fixed value. The fixed one is copied into the spec and
  // needs no follower.
  if (const auto* producer = item.enabled.producer()) {
    spec.enabled = qor_reactive::untracked([&] { return (**producer)(); });
    // Starts empty, so the run at declaration sends the flag once.
    followers.push_back([producer = *producer, target, id] {
      qor_reactive::Effect::sync(
          [producer] { return (*producer)(); },
          [target, id](bool enabled) {
            qor_core::set_toolbar_item_state(target, qor_core::patch::Enabled{id, enabled});
          });
    });
  } else {
    spec.enabled = *item.enabled.fixed();
  }
  spec.flags = {item.flag_a, item.flag_b};
  spec.placement = item.placement;
  spec.pane = pane;
  return spec;
}

std::vector<ItemSpec> convert_items(std::vector<ToolbarItem> items, ToolbarTarget target,
                                    qor_core::ToolbarPane pane, Followers& followers) {
  std::vector<ItemSpec> specs;
  specs.reserve(items.size());
  for (ToolbarItem& item : items) {
    specs.push_back(convert_item(std::move(item), target, pane, followers));
  }
  return specs;
}

// An unreadable label becomes an empty text, while a missing tooltip stays none. With `tracked`
// set, the reads subscribe the running effect; without it the result is a plain snapshot.
Texts resolve_texts(const std::vector<std::pair<TextSource, TextSource>>& sources, bool tracked) {
  Texts texts;
  texts.reserve(sources.size());
  for (const auto& [label, tooltip] : sources) {
    if (tracked) {
      texts.emplace_back(read_text(label).value_or(std::string()), read_text(tooltip));
    } else {
      texts.emplace_back(read_text_untracked(label).value_or(std::string()),
                         read_text_untracked(tooltip));
    }
  }
  return texts;
}

// `number` is an output: it receives the declaration's number, which the cleanup in
// `Toolbar::build` needs.
void build_static(ToolbarTarget target, std::vector<ToolbarItem> items,
                  qor_core::ScopeHandle handle, qor_core::ToolbarPane pane, std::uint64_t& number) {
  std::vector<std::pair<TextSource, TextSource>> sources;
  bool reactive_texts = false;
  for (const ToolbarItem& item : items) {
    // Copied before `convert_items` consumes the items. The texts carry no ids when they are sent
    // again, so their order must stay that of the declared items.
    sources.emplace_back(item.label, item.tooltip_text);
    reactive_texts = reactive_texts || (item.label && item.label->is_reactive()) ||
                     (item.tooltip_text && item.tooltip_text->is_reactive());
  }
  Followers followers;
  std::vector<ItemSpec> specs = convert_items(std::move(items), target, pane, followers);
  number = qor_core::set_window_toolbar(target, std::move(specs), std::move(handle));
  run_followers(followers);
  // With fixed texts there is nothing to follow, and no effect is created.
  if (!reactive_texts) return;
  Texts snapshot = resolve_texts(sources, false);
  // The first run only subscribes; a later one re-declares the texts when any of them changed.
  qor_reactive::Effect::sync_from(
      std::move(snapshot), [sources = std::move(sources)] { return resolve_texts(sources, true); },
      [number](const Texts& texts) { qor_core::relabel_toolbar_items(number, texts); });
}

void build_reactive(ToolbarTarget target, ToolbarItems::Producer producer,
                    qor_core::ScopeHandle handle, qor_core::ToolbarPane pane,
                    std::uint64_t& number) {
  // The empty declaration comes first because the effect captures its number; the effect's first
  // run then fills in the items.
  number = qor_core::set_window_toolbar(target, {}, std::move(handle));
  // Holds the owner of the latest item set and is shared between runs, so that a run can dispose
  // what the one before it created.
  auto current = std::make_shared<std::optional<qor_reactive::OwnerKey>>();
  const qor_reactive::OwnerKey child = qor_reactive::create_child_owner();
  qor_reactive::with_owner(child, [&] {
    qor_reactive::Effect::create([child, producer, current, number, target, pane] {
      (void)qor_localization::locale_signal().get();
      const qor_reactive::OwnerKey owner = qor_reactive::create_owner_under(child);
      Followers followers;
      // The producer is called tracked, so the signals it reads cause the next rebuild. Handlers
      // and effects created during conversion belong to this run's owner.
      std::vector<ItemSpec> specs = qor_reactive::with_owner(
          owner, [&] { return convert_items((*producer)(), target, pane, followers); });
      // The previous items' handlers stay valid until the new set is converted.
      std::optional<qor_reactive::OwnerKey> previous = std::exchange(*current, owner);
      if (previous) qor_reactive::dispose_owner(*previous);
      qor_reactive::untracked([&] { qor_core::replace_toolbar_items(number, std::move(specs)); });
      // Runs after the replacement, so the patches find the new items. The follower effects get
      // the same owner as the items and end with them at the next rebuild.
      qor_reactive::with_owner(owner,
                               [&] { qor_reactive::untracked([&] { run_followers(followers); }); });
    });
  });
}

// Rebuilds the bars whenever what the scope's predicate reads changes; its answer is not used
// here. The first run, at creation, already asks for a rebuild.
void follow_scope_handle(qor_core::ScopeHandle handle) {
  qor_reactive::Effect::create([handle = std::move(handle)] {
    (void)(*handle)();
    // Untracked, so that the predicate's reads stay the effect's sole dependencies and a rebuild
    // cannot trigger itself.
    qor_reactive::untracked([] { qor_core::request_toolbar_rebuild(); });
  });
}

}  // namespace

std::vector<ItemSpec> convert_toolbar_items(std::vector<ToolbarItem> items, ToolbarTarget target,
                                            qor_core::ToolbarPane pane) {
  Followers followers;
  std::vector<ItemSpec> specs = convert_items(std::move(items), target, pane, followers);
  run_followers(followers);
  return specs;
}

// Takes handle and pane from the window scope that is current at the call, so it has to run while
// that scope is pushed.
void Toolbar::build(ToolbarTarget target, ToolbarItems items) {
  qor_core::ScopeHandle handle = qor_core::current_window_handle();
  const qor_core::ToolbarPane pane = qor_core::current_window_pane();
  std::uint64_t number = 0;
  if (auto* list = std::get_if<0>(&items.items)) {
    // The handle is passed as a copy, because it is needed again below once the list is declared.
    build_static(target, std::move(*list), handle, pane, number);
  } else {
    build_reactive(target, std::get<1>(std::move(items.items)), handle, pane, number);
  }
  if (handle) follow_scope_handle(std::move(handle));
  // Registered last, when either builder has set `number`; the closure captures its value, and an
  // earlier capture would have kept 0.
  qor_reactive::on_cleanup([number] { qor_core::remove_toolbar_declaration(number); });
}

}  // namespace qor_pieces
