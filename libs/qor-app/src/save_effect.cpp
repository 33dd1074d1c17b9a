// The save effect: whole-store JSON queued for the preference store on every change.

#include "qor_app/save_effect.hpp"

#include <memory>
#include <string>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_model/store_snapshot.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_app {
namespace {

class SaveItems {
 public:
  SaveItems(std::string key, qor_model::StoreHandle store) : key_(std::move(key)), store_(store) {}

  void operator()() {
    store_.track();
    {
      auto skipped = skipped_first_->borrow_mut();
      if (!*skipped) {
        *skipped = true;
        return;
      }
    }
    qor_reactive::untracked([this] { save(); });
  }

 private:
  // The records are copied here, at the change, and encoded on the writer thread: the frame
  // waits for the copy only, and the text is the store as it was at this change.
  void save() const {
    queue_save(key_, SaveText([snapshot = qor_model::StoreSnapshot::of(store_)] {
                 return snapshot.to_json();
               }));
  }

  std::string key_;
  qor_model::StoreHandle store_;
  // Boxed: the cell cannot move, the effect's body does.
  std::unique_ptr<qor::BorrowCell<bool>> skipped_first_ =
      std::make_unique<qor::BorrowCell<bool>>(false);
};

}  // namespace

qor_reactive::Effect save_items_effect(std::string key, qor_model::StoreHandle store,
                                       qor::SourceLocation loc) {
  return qor_reactive::Effect::create(SaveItems(std::move(key), store), loc);
}

}  // namespace qor_app
