#pragma once

// What a bundle holds: its locale, its messages and terms, its functions and the formatter
// caches that are filled on first use.

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ftl_ast.hpp"
#include "qor_localization/bundle.hpp"

namespace qor_localization::detail {

// A locale tag once read: the locale it names and its canonical tag. Every bundle of the same
// tag text shares one.
struct ParsedLocale {
  icu::Locale locale;
  std::string tag;
};

// The parsed form of `tag`, read once per process and tag text while few tags are known;
// otherwise a record of the caller's own, placed in `own`.
const ParsedLocale* parsed_locale(std::string_view tag, std::unique_ptr<ParsedLocale>& own);

// The decimal formatters are made once per grouping choice; the shapes derived from them
// (fraction and integer digit counts) are kept too.
struct FormatterCaches {
  std::optional<icu::number::LocalizedNumberFormatter> decimal[2];
  std::map<std::tuple<bool, int, int>, icu::number::LocalizedNumberFormatter> decimal_shapes;
  // Whether whole numbers come out as plain ASCII digits; unknown until first asked.
  std::optional<bool> plain_digits;
  bool plural_tried[2] = {false, false};
  std::unique_ptr<icu::PluralRules> plural_rules[2];
  // Key: date style and time style, 3 meaning absent. A null entry: no formatter for the pair.
  std::map<std::pair<int, int>, std::unique_ptr<icu::SimpleDateFormat>> date_formats;
};

// Functions by name. Every bundle has NUMBER and DATETIME, whose slots sit inside the bundle's
// own record under names that need no copy, so that making a bundle allocates nothing for them.
class FunctionTable {
 public:
  // Adds the function, or replaces the one of that name.
  void set(std::string_view name, FluentFunction function);
  FluentFunction find(std::string_view name) const noexcept;

 private:
  std::array<FluentFunction, 2> built_in_{};  // NUMBER, DATETIME
  std::vector<std::pair<std::string, FluentFunction>> more_;
};

struct BundleData {
  const ParsedLocale* parsed = nullptr;
  std::unique_ptr<ParsedLocale> own_parsed;  // the record, when it is not a shared one
  const icu::Locale& locale() const noexcept { return parsed->locale; }
  using EntryTable = std::unordered_map<std::string, Message, TextHash, std::equal_to<>>;
  struct Entries {
    EntryTable messages;
    EntryTable terms;
  };
  // Made by the first resource added: until then a bundle builds and tears down no tables, which
  // were most of the cost of making one.
  std::unique_ptr<Entries> entries;

  Entries& entries_to_fill() {
    if (!entries) entries = std::make_unique<Entries>();
    return *entries;
  }
  const Message* find_message(std::string_view id) const { return find_in(&Entries::messages, id); }
  const Message* find_term(std::string_view id) const { return find_in(&Entries::terms, id); }
  FunctionTable functions;
  NumberFormatterFn number_formatter = nullptr;

  // Made on the first number, plural or date a bundle formats: creating a bundle stays cheap.
  std::unique_ptr<FormatterCaches> formatter_caches;

  FormatterCaches& caches() {
    if (!formatter_caches) formatter_caches = std::make_unique<FormatterCaches>();
    return *formatter_caches;
  }

 private:
  const Message* find_in(EntryTable Entries::*table, std::string_view id) const {
    if (!entries) return nullptr;
    const EntryTable& found_in = (*entries).*table;
    auto it = found_in.find(id);
    return it == found_in.end() ? nullptr : &it->second;
  }
};

}  // namespace qor_localization::detail
