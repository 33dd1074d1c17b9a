#pragma once
// The option records of a List and the props record of its "qor.list" node.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/list_props.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

// Automatic rows are measured; fixed rows all have one height.
struct RowHeight {
  bool fixed = false;
  double height = 0.0;
  static RowHeight automatic() { return {}; }
  static RowHeight fixed_at(double height) { return {true, height}; }
};

struct DeleteConfig {
  // No text until set.
  std::optional<Source<std::string>> label;
  // Called with the position of the deleted row.
  qor::SharedFn<void(std::uint64_t)> handler;
  std::optional<qor::SharedFn<bool(std::uint64_t)>> guard;
  Source<bool> enabled = true;
};

struct ReorderVerdict {
  enum class Kind : std::uint8_t { Allow = 0, Deny = 1, Redirect = 2 };
  Kind kind = Kind::Allow;
  std::uint64_t target = 0;  // Redirect only
  static ReorderVerdict allow() { return {}; }
  static ReorderVerdict deny() { return {Kind::Deny, 0}; }
  static ReorderVerdict redirect(std::uint64_t to) { return {Kind::Redirect, to}; }
};

struct ReorderConfig {
  // Called with (from, to) of the moved row.
  qor::SharedFn<void(std::uint64_t, std::uint64_t)> handler;
  std::optional<qor::SharedFn<ReorderVerdict(std::uint64_t, std::uint64_t)>> guard;
  Source<bool> enabled = true;
};

// An action offered for a row; the native side gets its label, never its handler.
struct RowAction {
  Source<std::string> label;
  qor::SharedFn<void()> handler;
};
using RowActionsFn = qor::SharedFn<std::vector<RowAction>(std::uint64_t)>;

// Row position to the value of its section.
using SectionFn = qor::SharedFn<std::uint64_t(std::uint64_t)>;

// The props of a "qor.list" node: the record the native list view reads.
using ListProps = qor_core::ListProps;

}  // namespace qor_pieces
