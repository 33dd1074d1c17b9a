#pragma once
// The wraps through which a piece that stands for a whole page declares what the window shows
// around it: `PageWrap` its chrome (the header bar's search field), `ToolbarWrap` its toolbar
// items. Neither makes a node: each builds the enclosed piece first, so the page's own nodes exist
// before its chrome is declared, and answers the enclosed piece's node.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/piece.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/decorators/decoration_fns.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/sources/text_source.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/binding.hpp"

namespace qor_pieces {

// Given the search text, the texts the field offers to complete it.
using SearchSuggestions = qor::SharedFn<std::vector<std::string>(const std::string&)>;
// Given the search text when the user submits it.
using SearchSubmit = qor::SharedFn<void(const std::string&)>;

// What a search field is made of, for a page's chrome and for a navigation view's own field.
struct SearchFields {
  std::vector<Source<std::string>> search_choices;  // a navigation field's scopes
  TextSource search_prompt_text;                    // label and placeholder; none: empty
  std::optional<qor_reactive::Binding<std::string>> search_text;
  std::optional<qor_reactive::Binding<std::uint64_t>> search_choice;  // the chosen scope
  SearchSuggestions search_suggestions;                               // none: no suggestions
  SearchSubmit on_search_submit;
  std::array<std::uint8_t, 2> search_flags{};  // carried to a backend's own field
};

// The options of a page's chrome. Without a search text the page declares no search field.
struct PageOptions : SearchFields {
  std::optional<Source<bool>> search_shown;  // none: shown

  // The prompt follows the language.
  PageOptions search_prompt(qor_localization_ui::LocalizedText prompt) && {
    search_prompt_text = localized_source(std::move(prompt));
    return std::move(*this);
  }
  PageOptions search(qor_reactive::Binding<std::string> text) && {
    search_text = std::move(text);
    return std::move(*this);
  }
};

// Declares the page's search field for the current window scope (the main window outside any)
// and keeps it in step with the options until the current owner is disposed. Called after the
// page's own piece is built, inside its owner and window scope.
void build_page_chrome(PageOptions options);

class PageWrap final : public qor_core::PieceBase {
 public:
  PageWrap(PageOptions options, qor_core::AnyPiece enclosed)
      : options_(std::move(options)), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  PageOptions options_;
  qor_core::AnyPiece enclosed_;
};

// Declares its items for the window scope current at the build, else the main window.
class ToolbarWrap final : public qor_core::PieceBase {
 public:
  ToolbarWrap(ToolbarItems items, qor_core::AnyPiece enclosed)
      : items_(std::move(items)), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  ToolbarItems items_;
  qor_core::AnyPiece enclosed_;
};

WrapFn page_wrap(PageOptions options);
WrapFn toolbar_wrap(ToolbarItem item);

}  // namespace qor_pieces
