/*
 * Sends changes of an image's source, symbol name or tint to its node. Each follower is an effect
 * in two halves: the first reads the source and yields a comparable value, the second sends that
 * value as a property update. The source and symbol followers share `send_source`, which asks for
 * relayout; the tint follower sends its own update without it. The effects hold the node's id, not
 * the piece, which is used up by its build.
 */
#include "image/image_effects.hpp"

#include <utility>

#include "qor/source_location.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces::detail {
namespace {

constexpr qor::SourceLocation kFollowAt = qor::SourceLocation::current();

// A source as the effect remembers it, equal by `image_sources_eq`.
struct SentSource {
  ImageSource source;
  friend bool operator==(const SentSource& a, const SentSource& b) noexcept {
    return image_sources_eq(a.source, b.source);
  }
};

// The final `true` asks for relayout, as another image may need another size.
void send_source(qor_core::NodeId node, const ImageSource& source) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(
        node, qor_core::ImageUpdate{qor_core::ImageSourceUpdate{source}}, true);
  });
}

}  // namespace

void follow_image_source(Source<ImageSource> source, qor_core::NodeId node) {
  // Wrapped in `SentSource` so that the effect compares by `image_sources_eq`. The read happens
  // inside this function so that the effect can track it.
  qor_reactive::Effect::sync([source = std::move(source)] { return SentSource{source.read()}; },
                             [node](const SentSource& sent) { send_source(node, sent.source); },
                             kFollowAt);
}

void follow_symbol_name(Source<std::string> name, SymbolWeight weight, qor_core::NodeId node) {
  qor_reactive::Effect::sync(
      [name = std::move(name), weight] { return symbol_asset_name(name.read(), weight); },
      [node](const std::string& asset) { send_source(node, qor_core::ImageName{asset}); },
      kFollowAt);
}

void follow_tint(Source<qor_core::Color> tint, qor_core::NodeId node) {
  qor_reactive::Effect::sync([tint = std::move(tint)] { return tint.read(); },
                             [node](const qor_core::Color& color) {
                               qor_core::with_tree([&](qor_core::Tree& tree) {
                                 qor_core::TreeNodeProps(tree).update_props(
                                     node, qor_core::ImageUpdate{qor_core::ImageTintUpdate{color}},
                                     false);
                               });
                             },
                             kFollowAt);
}

}  // namespace qor_pieces::detail
