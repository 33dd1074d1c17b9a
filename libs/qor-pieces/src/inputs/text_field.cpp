/*
 * Builds a native text field and keeps it in step with a bound value in both directions. A change
 * of the value runs a synced effect that sends the text to the widget; an edit in the widget comes
 * back through the node handler, which cuts it to the limit, stores it in two shared cells and
 * calls the value's setter. The echo cell lets the effect recognise a text that came from the
 * widget. The pending cell holds the typing until a submit, a loss of focus, an edit closer or
 * cleanup takes it.
 */
#include "qor_pieces/inputs/text_field.hpp"

#include <memory>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/update_records.hpp"
#include "qor_pieces/inputs/input_effects.hpp"
#include "qor_pieces/sources/bindings.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {

using qor_core::NodeId;
using qor_core::TextFieldUpdate;

namespace {

// A text the widget reported, or the text typed since the last commit.
using TextCell = std::shared_ptr<qor::BorrowCell<std::optional<std::string>>>;

// Reads and empties the cell in one swap, so a stored text is used once and a second call gives
// nullopt. The borrow is a temporary that ends with the swap, before the caller acts on the text.
std::optional<std::string> take(const TextCell& cell) {
  std::optional<std::string> out;
  out.swap(*cell->borrow_mut());
  return out;
}

void send_text(NodeId node, std::string text, bool from_widget) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(
        node, TextFieldUpdate{TextFieldUpdate::Text{std::move(text), from_widget}}, false);
  });
}

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

}  // namespace

// Counts characters by their first bytes and returns nullopt when the text fits, so the caller
// replaces it only when something was cut. With "aéb" and a limit of 2, bytes 0 and 1 start
// characters, byte 2 is skipped, and byte 3 finds the count at 2, giving the first 3 bytes, "aé".
// A limit of 0 turns a nonempty text into "".
std::optional<std::string> cut_to_characters(const std::string& text, std::uint32_t characters) {
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation_byte(text[i])) continue;
    if (seen == characters) return text.substr(0, i);
    ++seen;
  }
  return std::nullopt;
}

NodeId TextField::build(NodeId parent) && {
  qor_core::TextFieldProps props;
  props.text = (*value_.get_untracked)();
  if (placeholder_) props.placeholder = placeholder_->read_untracked();
  props.enabled = enabled_.read_untracked();
  qor_core::LayoutHints hints;
  hints.fill_width = true;
  const NodeId node = qor_core::add_native_node(parent, "qor.text_field", props, hints);

  follow_enabled(enabled_, [node](bool enabled) {
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeNodeProps(tree).update_props(
          node, TextFieldUpdate{TextFieldUpdate::Enabled{enabled}}, false);
    });
  });

  TextEntryOptions options{max_length_, secure_.read_untracked(), read_only_.read_untracked(),
                           option_, kind_};
  // Default options are not sent at all.
  if (options != TextEntryOptions{})
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeNodeProps(tree).secure(node, options); });
  if (secure_.is_reactive() || read_only_.is_reactive()) {
    // Starts from the options the build settled on. The lambda keeps its own copy and refreshes
    // the two source-backed fields; the length limit, option and kind stay as built.
    qor_reactive::Effect::sync_from(
        options,
        [options, secure = secure_, read_only = read_only_]() mutable {
          options.secure = secure.read();
          options.read_only = read_only.read();
          return options;
        },
        [node](const TextEntryOptions& next) {
          qor_core::with_tree(
              [&](qor_core::Tree& tree) { qor_core::TreeNodeProps(tree).secure(node, next); });
        });
  }

  auto echo = std::make_shared<qor::BorrowCell<std::optional<std::string>>>();
  auto pending = std::make_shared<qor::BorrowCell<std::optional<std::string>>>();
  qor_reactive::Effect::sync_from(
      props.text, [get = value_.get] { return (*get)(); },
      [node, echo](const std::string& text) {
        // Taken on each run, even when the texts differ, so an old report cannot mark a later
        // change as the widget's. If the widget reports "ab" and the setter stores "AB", the
        // comparison fails and "AB" goes out as a text from the core.
        const std::optional<std::string> reported = take(echo);
        send_text(node, text, reported == text);
      });

  if (value_.commits_pending) {
    // Does nothing when no typing is pending, so the edit closer, the cleanup and the event
    // handler can each run without committing the same text twice.
    const auto commit_pending = qor::share_fn<void()>([pending, commit = value_.commit] {
      if (std::optional<std::string> text = take(pending)) (*commit)(std::move(*text));
    });
    // Undo and redo end the edit first, so undo takes back this edit's typing and nothing more.
    const qor_core::CommandId closer = qor_core::add_pending_edit_closer(commit_pending);
    // A field removed in the middle of an edit still commits its typing. The closer is
    // unregistered first, so it does not outlive the field.
    qor_reactive::on_cleanup([commit_pending, closer] {
      qor_core::remove_pending_edit_closer(closer);
      (*commit_pending)();
    });
  } else {
    qor_reactive::on_cleanup([pending] { take(pending); });
  }

  // The echo is stored before the setter is called, because the setter may run the effect that
  // takes it.
  qor_core::add_node_handler(node, [node, echo, pending, value = value_, max_length = max_length_,
                                    on_submit = on_submit_](const qor_core::TreeEvent& event) {
    if (const auto* changed = std::get_if<qor_core::TreeEvent::TextChanged>(&event.payload)) {
      std::string text = changed->text;
      if (max_length) {
        // The widget still shows the longer text, so the cut one is sent back to it. With a limit
        // of 3 and the value at "abc", typing "abcd" restores "abc" and then stops at the
        // comparison below, with no edit recorded.
        if (std::optional<std::string> cut = cut_to_characters(text, *max_length)) {
          text = std::move(*cut);
          send_text(node, text, false);
        }
      }
      // The widget reporting back the text the core just set (an undo, a redo) is no edit of the
      // user's: recording it would leave an edit pending that undo would then close as a step.
      if (text == (*value.get_untracked)()) return;
      *echo->borrow_mut() = text;
      *pending->borrow_mut() = text;
      (*value.set)(std::move(text));
      return;
    }
    const bool submitted = std::holds_alternative<qor_core::TreeEvent::Submitted>(event.payload);
    const auto* focus = std::get_if<qor_core::TreeEvent::FocusChanged>(&event.payload);
    // Gaining focus commits nothing; losing it or submitting does.
    if (!submitted && (focus == nullptr || focus->focused)) return;
    // Committed before the submit callback runs, so the callback finds the edit already closed.
    if (std::optional<std::string> text = take(pending)) (*value.commit)(std::move(*text));
    if (submitted && on_submit) (**on_submit)();
  });

  if (placeholder_ && placeholder_->is_reactive()) bind_placeholder(std::move(*placeholder_), node);
  return node;
}

}  // namespace qor_pieces
