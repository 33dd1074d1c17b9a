/*
 * Builds message texts by chaining arguments onto a key and formats them only when they are shown.
 * Each arg overload consumes a temporary text and hands back the extended one, so a chain ends in
 * a value that label_from_text can store. A label source keeps that value and calls localize every
 * time, so a new locale or signal value shows without rebuilding the text.
 */
#include "qor_localization_ui/localized_text.hpp"

#include <utility>

#include "qor_localization/localization.hpp"

namespace qor_localization_ui {
namespace {

LocalizedText append(LocalizedText&& text, std::string_view name, TextArg value) {
  text.args.emplace_back(std::string(name), std::move(value));
  return std::move(text);
}

}  // namespace

LocalizedText LocalizedText::arg(std::string_view name, std::string_view value) && {
  // Copies the characters, since the text may be kept long after the caller's view has gone.
  return append(std::move(*this), name, std::string(value));
}
LocalizedText LocalizedText::arg(std::string_view name, double value) && {
  return append(std::move(*this), name, value);
}
LocalizedText LocalizedText::arg(std::string_view name,
                                 qor_reactive::Signal<std::string> value) && {
  return append(std::move(*this), name, value);
}
LocalizedText LocalizedText::arg(std::string_view name,
                                 qor_reactive::Signal<std::int64_t> value) && {
  return append(std::move(*this), name, value);
}
LocalizedText LocalizedText::arg(std::string_view name, qor_reactive::Signal<double> value) && {
  return append(std::move(*this), name, value);
}

LocalizedText text_key(std::string_view key) {
  return LocalizedText{std::string(key), {}, nullptr};
}

std::string localize(const LocalizedText& text) {
  // Read before the catalog is chosen, so an effect subscribes to the locale on both paths.
  const std::string locale = qor_localization::locale_signal().get();
  if (text.catalog != nullptr) {
    return qor_localization::localize_text(*text.catalog, locale, text.key, text.args);
  }
  return qor_localization::localize_key(locale, text.key, text.args);
}

LabelSource label_from_text(LocalizedText text) {
  return qor::share_fn<std::string()>([text = std::move(text)] { return localize(text); });
}

}  // namespace qor_localization_ui
