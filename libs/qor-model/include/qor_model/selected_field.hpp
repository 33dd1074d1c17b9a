#pragma once
// `SelectedField`: one field of whichever record a signal names, read and written. It lets a form
// stay built while the selection moves: its inputs follow the signal instead of being rebuilt for
// every record.
//
// A run of keystrokes (`set_text_grouped`) belongs to the record it started on. Its commit
// (`set_text`) goes to that record even when the signal has moved on since, and the first
// keystroke on another record first closes the open run as one step of its own record, so typing
// never carries one record's text into another.
//
//   const auto name = qor_model::selected_field<&Note::text>(store, shown_id);
//   qor_pieces::TextField(name)

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor_model/model_store.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_model {

template <class R, class F>
class SelectedField {
 public:
  SelectedField(FieldHandle<R, F> (*at)(const ModelStore<R>&, std::uint64_t), ModelStore<R> store,
                qor_reactive::Signal<std::uint64_t> id)
      : at_(at), store_(std::move(store)), id_(std::move(id)) {}

  // Tracked on the signal and on the named record's field.
  F get() const { return field(id_.get()).get(); }
  F get_untracked() const { return field(id_.get_untracked()).get_untracked(); }
  // A write to the record named now.
  void set(F value) const { field(id_.get_untracked()).set(std::move(value)); }

  void set_text_grouped(std::string text) const requires std::same_as<F, std::string> {
    const std::uint64_t key = id_.get_untracked();
    const std::optional<std::uint64_t> open = *open_run_->borrow();
    if (open && *open != key) {
      // The record left behind already holds its last keystroke: this closes its run there.
      *open_run_->borrow_mut() = std::nullopt;
      const FieldHandle<R, F> left = field(*open);
      left.set_text(left.get_untracked());
    }
    *open_run_->borrow_mut() = key;
    field(key).set_text_grouped(std::move(text));
  }

  void set_text(std::string text) const requires std::same_as<F, std::string> {
    const std::optional<std::uint64_t> open = std::exchange(*open_run_->borrow_mut(), std::nullopt);
    field(open.value_or(id_.get_untracked())).set_text(std::move(text));
  }

 private:
  FieldHandle<R, F> field(std::uint64_t key) const { return at_(store_, key); }

  FieldHandle<R, F> (*at_)(const ModelStore<R>&, std::uint64_t);
  ModelStore<R> store_;
  qor_reactive::Signal<std::uint64_t> id_;
  // The record whose run of keystrokes is not committed yet.
  std::shared_ptr<qor::BorrowCell<std::optional<std::uint64_t>>> open_run_ =
      std::make_shared<qor::BorrowCell<std::optional<std::uint64_t>>>();
};

// The field `Member` of the record `id` names in `store`.
template <auto Member, class R>
requires DescribedRecord<R>
auto selected_field(const ModelStore<R>& store, qor_reactive::Signal<std::uint64_t> id) {
  using F = std::remove_cvref_t<decltype(std::declval<R&>().*Member)>;
  return SelectedField<R, F>([](const ModelStore<R>& records,
                                std::uint64_t key) { return records.template field<Member>(key); },
                             store, std::move(id));
}

}  // namespace qor_model
