#pragma once
// What a nav stack's build shares with its effects, closures, route and cleanup.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nav/section_activation.hpp"
#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/toolbar_records.hpp"
#include "qor_pieces/nav/nav_scope.hpp"
#include "qor_pieces/nav/nav_stack.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

struct NavStackState {
  qor_reactive::Signal<StackPath> path;
  StackKeys keys;  // every form present
  StackPageBuilder page_builder;
  bool intercepts = false;  // the stack has a back interceptor
  NavScope scope;           // its own, or the host's it joined
  bool joined = false;
  qor_core::ScopeHandle outer;  // the window scope's predicate around the stack, if any
  qor_reactive::OwnerKey build_owner;
  SharedCell<std::vector<PageRecord>> pages;  // in path order
  SharedCell<std::uint64_t> native_pops;      // pops the native view already made
  qor_reactive::Signal<std::uint64_t> depth;  // the path's length at the last sync
  SharedCell<bool> has_pages;                 // used only with an interceptor
  BackHandler native_back;                    // pushed for every page of this stack
};

// Brings the pages in line with `path`: pages above the common prefix go (newest first), the
// path's pages from there on are built.
void sync_stack_pages(const NavStackState& stack, const StackPath& path);

// The joined stack's teardown: its pages leave the host's container, newest first.
void remove_joined_pages(const NavStackState& stack);

// The segments of the keys that have one, bottom first.
std::vector<std::string> stack_segments(const StackKeys& keys, const StackPath& path);

}  // namespace qor_pieces
