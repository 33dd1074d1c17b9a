#pragma once

// A message key with its arguments, turned into text in the current locale whenever it is shown,
// and the label source that lets a piece's label follow the locale.

#include <cstdint>
#include <string>
#include <string_view>

#include "qor/function.hpp"
#include "qor_localization/bundle.hpp"
#include "qor_localization/text_arg.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_localization_ui {

using qor_localization::TextArg;

struct LocalizedText {
  // An application key, a framework key (qor_*), "catalog::key" or "message.attribute".
  std::string key;
  // Names without the "$" of FTL; a name given twice: the later value is formatted.
  qor_localization::TextArgs args;
  // When set, the key is looked up in this catalog alone.
  const qor_localization::Catalog* catalog = nullptr;

  // Appends one argument and returns the text.
  LocalizedText arg(std::string_view name, std::string_view value) &&;
  LocalizedText arg(std::string_view name, double value) &&;
  LocalizedText arg(std::string_view name, qor_reactive::Signal<std::string> value) &&;
  LocalizedText arg(std::string_view name, qor_reactive::Signal<std::int64_t> value) &&;
  LocalizedText arg(std::string_view name, qor_reactive::Signal<double> value) &&;
};

// A text with that key, no arguments and no catalog.
LocalizedText text_key(std::string_view key);

// The text in the current locale. Inside an effect it subscribes the effect to the locale and to
// every signal argument. Never fails: a missing key gives "⟨key⟩".
std::string localize(const LocalizedText& text);

// A computed label source: every call answers localize(text).
using LabelSource = qor::SharedFn<std::string()>;
LabelSource label_from_text(LocalizedText text);

}  // namespace qor_localization_ui
