#pragma once
// A one-line text entry bound to a text. Typing writes each change at once (on a model field as
// one group of edits); Enter and the loss of focus commit the run of edits, so that it becomes one
// undo step. A maximum length counts characters and cuts longer input back at once.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/text_entry_options.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/inputs/value_handle.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/sources/text_source.hpp"

namespace qor_pieces {

using qor_core::TextContentKind;
using qor_core::TextEntryOptions;
using SubmitAction = qor::SharedFn<void()>;

class TextField : public Decoratable<TextField> {
 public:
  template <class H>
  requires ValueHandleOf<H, std::string>
  explicit TextField(H value) : value_(value_handle<std::string>(std::move(value))) {}

  TextField placeholder(Source<std::string> placeholder) && {
    placeholder_ = std::move(placeholder);
    return std::move(*this);
  }
  // A placeholder that follows the language.
  TextField placeholder(qor_localization_ui::LocalizedText text) && {
    return std::move(*this).placeholder(localized_source(std::move(text)));
  }
  TextField max_length(std::optional<std::uint32_t> characters) && {
    max_length_ = characters;
    return std::move(*this);
  }
  // Runs after Enter committed the text (also when nothing was pending).
  TextField on_submit(SubmitAction action) && {
    on_submit_ = std::move(action);
    return std::move(*this);
  }
  TextField secure(Source<bool> secure) && {
    secure_ = std::move(secure);
    return std::move(*this);
  }
  TextField read_only(Source<bool> read_only) && {
    read_only_ = std::move(read_only);
    return std::move(*this);
  }
  TextField enabled(Source<bool> enabled) && {
    enabled_ = std::move(enabled);
    return std::move(*this);
  }
  TextField option(std::uint8_t option) && {
    option_ = option;
    return std::move(*this);
  }
  TextField kind(TextContentKind kind) && {
    kind_ = kind;
    return std::move(*this);
  }

  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  std::optional<Source<std::string>> placeholder_;
  std::optional<std::uint32_t> max_length_;
  ValueHandle<std::string> value_;
  std::optional<SubmitAction> on_submit_;
  Source<bool> secure_{false};
  Source<bool> read_only_{false};
  Source<bool> enabled_{true};
  std::uint8_t option_ = 0;
  TextContentKind kind_ = TextContentKind::Text;
};

// `text` cut after its first `characters` characters (UTF-8 scalar values); none when it is not
// longer than that.
std::optional<std::string> cut_to_characters(const std::string& text, std::uint32_t characters);

}  // namespace qor_pieces
