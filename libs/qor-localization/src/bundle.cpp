// Bundles: one locale, the entries of one FTL text, NUMBER and DATETIME.

#include "qor_localization/bundle.hpp"

#include <algorithm>

#include "bundle_impl.hpp"
#include "qor/log.hpp"
#include "qor/thread_slot.hpp"
#include "qor_localization/number_format.hpp"

namespace qor_localization {
namespace {

constexpr std::string_view kTarget = "qor_localization";

// The language identifier of a tag, "en" when the tag is not one.
icu::Locale parse_language_tag(std::string_view tag) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(
      icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())), status);
  if (U_FAILURE(status) || locale.isBogus() || std::string_view(locale.getLanguage()).empty()) {
    return icu::Locale("en");
  }
  return locale;
}

std::string canonical_tag(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::string tag = locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status) || tag.empty()) return "en";
  return tag;
}

// Tags read on this thread. Programs use a handful; past the bound the cache starts over, so
// a stream of distinct tags costs parsing, never memory.
constexpr std::size_t kMaxCachedTags = 64;

struct LocaleCache {
  std::unordered_map<std::string, std::shared_ptr<const detail::ParsedLocale>, TextHash,
                     std::equal_to<>>
      by_tag;
  // The tag asked for last, which is nearly always the next one asked for.
  std::string last_tag;
  std::shared_ptr<const detail::ParsedLocale> last;
};

thread_local constinit qor::ThreadSlot<LocaleCache> g_locale_cache{"qor_localization::bundle"};

}  // namespace

namespace detail {

std::shared_ptr<const ParsedLocale> parsed_locale(std::string_view tag) {
  LocaleCache& cache = g_locale_cache.get();
  if (cache.last && cache.last_tag == tag) return cache.last;
  auto it = cache.by_tag.find(tag);
  if (it == cache.by_tag.end()) {
    auto parsed = std::make_shared<ParsedLocale>();
    parsed->locale = parse_language_tag(tag);
    parsed->tag = canonical_tag(parsed->locale);
    if (cache.by_tag.size() >= kMaxCachedTags) cache.by_tag.clear();
    it = cache.by_tag.emplace(std::string(tag), std::move(parsed)).first;
  }
  cache.last_tag = it->first;
  cache.last = it->second;
  return cache.last;
}

namespace {

constexpr std::array<std::string_view, 2> kBuiltInFunctions = {"NUMBER", "DATETIME"};

}  // namespace

void FunctionTable::set(std::string_view name, FluentFunction function) {
  for (std::size_t i = 0; i < kBuiltInFunctions.size(); ++i) {
    if (kBuiltInFunctions[i] == name) {
      built_in_[i] = function;
      return;
    }
  }
  for (auto& [known, fn] : more_) {
    if (known == name) {
      fn = function;
      return;
    }
  }
  more_.emplace_back(std::string(name), function);
}

FluentFunction FunctionTable::find(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < kBuiltInFunctions.size(); ++i) {
    if (kBuiltInFunctions[i] == name) return built_in_[i];
  }
  for (const auto& [known, fn] : more_) {
    if (known == name) return fn;
  }
  return nullptr;
}

}  // namespace detail

FormatArgs make_format_args(std::vector<std::pair<std::string, FluentValue>> args) {
  if (args.size() < 2) return args;
  std::stable_sort(args.begin(), args.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  FormatArgs out;
  out.reserve(args.size());
  for (auto& arg : args) {
    if (!out.empty() && out.back().first == arg.first) {
      out.back().second = std::move(arg.second);  // the later value of a name wins
    } else {
      out.push_back(std::move(arg));
    }
  }
  return out;
}

// Default-initialised: every member sets itself up, so no zeroing pass comes first.
Bundle::Bundle(std::string_view tag) : data_(new detail::BundleData) {
  data_->parsed = detail::parsed_locale(tag);
}

Bundle::Bundle(Bundle&&) noexcept = default;
Bundle& Bundle::operator=(Bundle&&) noexcept = default;
Bundle::~Bundle() = default;

std::size_t Bundle::add_resource(std::string_view ftl) {
  detail::Resource resource = detail::parse_ftl(ftl);
  data_->messages.reserve(data_->messages.size() + resource.entries.size());
  for (detail::Message& entry : resource.entries) {
    auto& table = entry.is_term ? data_->terms : data_->messages;
    // try_emplace keeps the first definition of a key; the repeat is dropped silently. The
    // table's key holds the id from here on.
    std::string id = std::move(entry.id);
    table.try_emplace(std::move(id), std::move(entry));
  }
  return resource.error_count;
}

void Bundle::add_function(std::string_view name, FluentFunction function) {
  data_->functions.set(name, function);
}

void Bundle::set_number_formatter(NumberFormatterFn formatter) {
  data_->number_formatter = formatter;
}

bool Bundle::has_message(std::string_view id) const {
  return data_->messages.find(id) != data_->messages.end();
}

const std::string& Bundle::locale_tag() const noexcept { return data_->parsed->tag; }

BundleMap build_bundles(std::span<const CatalogPair> pairs) {
  BundleMap map;
  for (const CatalogPair& pair : pairs) {
    Bundle bundle(pair.tag);
    bundle.set_number_formatter(&format_number_value);
    bundle.add_function("NUMBER", &number_function);
    bundle.add_function("DATETIME", &datetime_function);
    const std::size_t errors = bundle.add_resource(pair.ftl);
    if (errors > 0) {
      qor::log(qor::Level::Warn, kTarget, "qor-localization: {}: {} syntax error(s)", pair.tag,
               errors);
    }
    map.insert_or_assign(std::string(pair.tag), std::move(bundle));
  }
  return map;
}

}  // namespace qor_localization
