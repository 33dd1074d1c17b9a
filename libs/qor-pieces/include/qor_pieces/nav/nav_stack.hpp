#pragma once
// A drill-down stack of pages over a root piece. Its path is a signal holding the keys of the
// pages above the root, bottom first; whoever holds the signal navigates by writing it, and the
// stack builds a page when its key enters the path and removes it when the key or one below it
// changes. The stack answers back gestures, Escape and route links on its node, registers a
// route, and keeps its path in the navigation-state store under its persist name.
//
// Inside a navigation host that is not isolated, the stack joins it: no node of its own, the
// root built in place and the pages pushed into the host's container. Otherwise it makes its
// own "qor.nav" container. Main thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// The key of a stack page; none for a page without a key of its own (the settings' about page).
using StackKey = std::optional<std::string>;
using StackPath = std::vector<StackKey>;

// How a stack's keys turn into route segments and titles and back. Each default treats a key
// as its own text: a segment parses to the key of that text, a key without text has no segment
// (it is left out of routes and the saved path) and an empty title.
struct StackKeys {
  qor::SharedFn<StackKey(std::string_view segment)> parse;
  qor::SharedFn<std::optional<std::string>(const StackKey&)> segment;
  qor::SharedFn<std::string(const StackKey&)> title;
};

// Handed the stack's pop; answers true when it took the back request over.
using BackInterceptor = qor::SharedFn<bool(const qor::SharedFn<void()>& pop)>;
using StackPageBuilder = qor::SharedFn<qor_core::AnyPiece(const StackKey&)>;

struct NavStack {
  std::vector<ToolbarItems> toolbars;  // declared for the root page
  Source<std::string> title{std::string()};
  std::optional<std::string> persist_key;
  qor_reactive::Signal<StackPath> path;
  qor_core::AnyPiece root;
  StackPageBuilder page_builder;  // none: an empty layout node per page
  BackInterceptor back_interceptor;
  StackKeys keys;

  NavStack(qor_reactive::Signal<StackPath> path, qor_core::AnyPiece root)
      : path(path), root(std::move(root)) {}

  NavStack toolbar(ToolbarItems items) && {
    toolbars.push_back(std::move(items));
    return std::move(*this);
  }
  NavStack titled(Source<std::string> text) && {
    title = std::move(text);
    return std::move(*this);
  }
  NavStack persist_under(std::string name) && {
    persist_key = std::move(name);
    return std::move(*this);
  }
  NavStack pages(StackPageBuilder builder) && {
    page_builder = std::move(builder);
    return std::move(*this);
  }
  NavStack intercept_back(BackInterceptor interceptor) && {
    back_interceptor = std::move(interceptor);
    return std::move(*this);
  }
  NavStack key_forms(StackKeys forms) && {
    keys = std::move(forms);
    return std::move(*this);
  }

  // The container in its own mode, the root's node when joined.
  qor_core::NodeId build(qor_core::NodeId parent) &&;
};

}  // namespace qor_pieces
