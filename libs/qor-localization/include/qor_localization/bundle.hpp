#pragma once

// Message catalogs and bundles: one bundle per locale tag, holding the messages of one FTL text,
// the functions NUMBER and DATETIME and the number formatter.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor_localization/fluent_value.hpp"

namespace qor_localization {

// One (locale tag, FTL text) pair of a catalog.
struct CatalogPair {
  std::string_view tag;
  std::string_view ftl;
};

// A named catalog, identified by its address: two descriptors with equal names are two catalogs.
struct Catalog {
  std::string_view name;
  std::string_view default_locale;
  std::span<const CatalogPair> entries;
};

// Named arguments of one formatting call, sorted by name, each name once.
using FormatArgs = std::vector<std::pair<std::string, FluentValue>>;

// Sorts by name; of a name given twice the later value stays.
FormatArgs make_format_args(std::vector<std::pair<std::string, FluentValue>> args);

class Bundle;
using NamedArgs = std::span<const std::pair<std::string, FluentValue>>;
using FluentFunction = FluentValue (*)(const Bundle& bundle,
                                       std::span<const FluentValue> positional, NamedArgs named);
// Turns a value into text with the bundle's locale; nullopt for values it does not handle.
using NumberFormatterFn = std::optional<std::string> (*)(const FluentValue& value,
                                                         const Bundle& bundle);

namespace detail {
struct BundleData;
}

class Bundle {
 public:
  // A bundle for the language identifier parsed from `tag` ("en" when it does not parse).
  explicit Bundle(std::string_view tag);
  Bundle(Bundle&&) noexcept;
  Bundle& operator=(Bundle&&) noexcept;
  ~Bundle();

  // Parses `ftl` and adds every entry it could read; a key already defined keeps its first
  // definition. Returns the number of syntax errors.
  std::size_t add_resource(std::string_view ftl);
  void add_function(std::string_view name, FluentFunction function);
  void set_number_formatter(NumberFormatterFn formatter);

  bool has_message(std::string_view id) const;
  // Formats a message's own value, or its attribute. Nothing when the message, the attribute or
  // the message's value is missing. Failed placeables are written as their fallback text.
  std::optional<std::string> format(std::string_view id, std::optional<std::string_view> attribute,
                                    const FormatArgs& args) const;

  // The locale as a canonical tag ("en", "fr-CH", "zh-Hant-TW").
  const std::string& locale_tag() const noexcept;

  detail::BundleData& data() const noexcept { return *data_; }

 private:
  std::unique_ptr<detail::BundleData> data_;
};

// Hash of texts that also finds keys by std::string_view, without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

using BundleMap = std::unordered_map<std::string, Bundle, TextHash, std::equal_to<>>;

// One bundle per distinct tag, with NUMBER, DATETIME and the number formatter installed. Never
// fails; a text with syntax errors logs one WARN record and keeps what could be read.
BundleMap build_bundles(std::span<const CatalogPair> pairs);

// The framework's own catalog: seven pairs, "en", "fr", "es", "de", "ja", "zh", "ar".
std::span<const CatalogPair> core_catalog_pairs();

}  // namespace qor_localization
