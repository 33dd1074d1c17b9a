#pragma once

// What a bundle holds: its locale, its messages and terms, its functions and the formatter
// caches that are filled on first use.

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/smpdtfmt.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ftl_ast.hpp"
#include "qor_localization/bundle.hpp"

namespace qor_localization::detail {

struct BundleData {
  icu::Locale locale;
  std::string tag;  // the locale as a canonical tag
  std::unordered_map<std::string, Message, TextHash, std::equal_to<>> messages;
  std::unordered_map<std::string, Message, TextHash, std::equal_to<>> terms;
  std::vector<std::pair<std::string, FluentFunction>> functions;
  NumberFormatterFn number_formatter = nullptr;

  // Formatter caches. The decimal formatters are made once per grouping choice; the shapes
  // derived from them (fraction and integer digit counts) are kept too.
  std::optional<icu::number::LocalizedNumberFormatter> decimal[2];
  std::map<std::tuple<bool, int, int>, icu::number::LocalizedNumberFormatter> decimal_shapes;
  bool plural_tried[2] = {false, false};
  std::unique_ptr<icu::PluralRules> plural_rules[2];
  // Key: date style and time style, 3 meaning absent. A null entry: no formatter for the pair.
  std::map<std::pair<int, int>, std::unique_ptr<icu::SimpleDateFormat>> date_formats;
};

}  // namespace qor_localization::detail
