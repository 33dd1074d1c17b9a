#include "qor_pieces/menus/app_menus.hpp"

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "qor/thread_slot.hpp"
#include "qor_core/commands.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

using qor_core::CommandId;

struct AppMenusState {
  std::optional<qor_reactive::OwnerKey> owner;
};

thread_local constinit qor::ThreadSlot<AppMenusState> app_menus{"app menus"};

std::vector<MenuEntry> take_entries(const MenuSource& source) {
  if (const auto* producer = std::get_if<1>(&source)) return (**producer)();
  return std::get<0>(source);
}

// The command ids of one declaration. A handler converted again keeps its id, so re-converting
// an unchanged menu gives equal records; ids a run no longer uses are unregistered after it.
class StableIds {
 public:
  using Handlers = std::map<const void*, std::pair<qor_core::MenuHandler, CommandId>>;

  CommandId id_for(qor_core::MenuHandler handler) {
    const void* key = handler.get();
    if (auto taken = next_.find(key); taken != next_.end()) return taken->second.second;
    if (auto kept = current_.find(key); kept != current_.end()) {
      next_.insert(*kept);
      return kept->second.second;
    }
    const CommandId id = qor_core::register_menu_handler(handler);
    next_.emplace(key, std::make_pair(std::move(handler), id));
    return id;
  }
  // After a conversion: the ids it did not use go.
  void finish_run() {
    for (const auto& [key, entry] : current_) {
      if (next_.find(key) == next_.end()) qor_core::remove_menu_handler(entry.second);
    }
    current_ = std::exchange(next_, {});
  }
  void release() {
    for (const auto& [key, entry] : current_) qor_core::remove_menu_handler(entry.second);
    for (const auto& [key, entry] : next_) qor_core::remove_menu_handler(entry.second);
    current_.clear();
    next_.clear();
  }

 private:
  Handlers current_;
  Handlers next_;
};

}  // namespace

void end_app_menus() {
  AppMenusState* state = app_menus.peek();
  if (state == nullptr) return;
  std::optional<qor_reactive::OwnerKey> previous = std::exchange(state->owner, std::nullopt);
  if (previous) qor_reactive::dispose_owner(*previous);
}

void declare_app_menus(MenuSource source, MenuDeclareFn declare) {
  end_app_menus();
  const qor_reactive::OwnerKey owner = qor_reactive::create_owner_under(qor_reactive::root_owner());
  qor_reactive::with_owner(owner, [&] {
    auto ids = std::make_shared<StableIds>();
    qor_reactive::on_cleanup([ids] { ids->release(); });
    // Records equal to the ones declared last are not declared again, so a language switch
    // rebuilds the native bar only when a label changed.
    qor_reactive::Effect::sync(
        [source = std::move(source), ids] {
          (void)qor_localization::locale_signal().get();
          std::vector<qor_core::MenuItem> records = convert_menu_entries(
              take_entries(source),
              [ids](qor_core::MenuHandler handler) { return ids->id_for(std::move(handler)); });
          ids->finish_run();
          return records;
        },
        [declare = std::move(declare)](const std::vector<qor_core::MenuItem>& records) {
          if (declare) (*declare)(records);
        });
  });
  app_menus.get().owner = owner;
}

}  // namespace qor_pieces
