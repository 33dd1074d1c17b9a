#pragma once
// The wraps through which a piece that stands for a whole page declares what the window shows
// around it: `PageWrap` its chrome (chiefly the header bar's search entry), `ToolbarWrap` its
// toolbar items. Neither makes a node: each builds the enclosed piece first, so the page's own
// nodes exist before its chrome is declared, and answers the enclosed piece's node.

#include <optional>
#include <string>
#include <utility>

#include "qor/function.hpp"
#include "qor_core/piece.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/decorators/decoration_fns.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/sources/text_source.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/binding.hpp"

namespace qor_pieces {

// The options of a page's chrome.
struct PageOptions {
  std::optional<Source<bool>> search_shown;  // none: shown
  TextSource search_prompt_text;
  std::optional<qor_reactive::Binding<std::string>> search_text;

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

// Declares the page's chrome for the current window. Until the navigation pages provide the
// chrome, the declaration goes to the handler installed here (none: it is only logged).
void build_page_chrome(PageOptions options);
using PageChromeHandler = qor::SharedFn<void(PageOptions)>;
void set_page_chrome_handler(PageChromeHandler handler);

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
