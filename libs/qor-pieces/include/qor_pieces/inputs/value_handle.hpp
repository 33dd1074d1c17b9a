#pragma once
// The two-way handle of an input piece's value: a signal, a binding or a field of a model record,
// erased into its reads and writes. A text handle also has a commit: on a model field the writes
// between two commits become one undo step, while a signal's commit is a plain write.

#include <concepts>
#include <string>
#include <utility>

#include "qor/function.hpp"

namespace qor_pieces {

template <class T>
struct ValueHandle {
  qor::SharedFn<T()> get;            // tracked
  qor::SharedFn<T()> get_untracked;  // recording no dependency
  qor::SharedFn<void(T)> set;        // one write (a keystroke of a text)
  qor::SharedFn<void(T)> commit;     // the end of a run of edits; `set` when the handle has none
  // Whether text typed but not yet committed is committed when the piece's owner goes (a model
  // field); a signal already holds every keystroke.
  bool commits_pending = false;
};

// Anything with tracked and untracked reads and a write.
template <class H, class T>
concept ValueHandleOf = requires(const H& handle, T value) {
  { handle.get() } -> std::convertible_to<T>;
  { handle.get_untracked() } -> std::convertible_to<T>;
  handle.set(std::move(value));
};

// A model field's text: grouped keystrokes and a commit that closes the group.
template <class H>
concept GroupedTextHandle = requires(const H& handle, std::string text) {
  handle.set_text_grouped(text);
  handle.set_text(text);
};

template <class T, class H>
requires ValueHandleOf<H, T> ValueHandle<T> value_handle(H handle) {
  ValueHandle<T> out;
  out.get = qor::share_fn<T()>([handle] { return T(handle.get()); });
  out.get_untracked = qor::share_fn<T()>([handle] { return T(handle.get_untracked()); });
  if constexpr (std::same_as<T, std::string> && GroupedTextHandle<H>) {
    out.set = qor::share_fn<void(T)>([handle](T v) { handle.set_text_grouped(std::move(v)); });
    out.commit = qor::share_fn<void(T)>([handle](T v) { handle.set_text(std::move(v)); });
    out.commits_pending = true;
  } else {
    out.set = qor::share_fn<void(T)>([handle](T v) { handle.set(std::move(v)); });
    out.commit = out.set;
  }
  return out;
}

}  // namespace qor_pieces
