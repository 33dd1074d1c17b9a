// Bundles: one locale, the entries of one FTL text, NUMBER and DATETIME.

#include "qor_localization/bundle.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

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

// Records of the first kMaxKeptTags distinct tags read by the process live as long as it
// does, so bundles point at them without counting references. Programs use a handful of tags;
// past the bound each bundle parses its tag into a record of its own, so a stream of distinct
// tags costs parsing, never memory.
constexpr std::size_t kMaxKeptTags = 64;

using LocaleTable =
    std::unordered_map<std::string, const detail::ParsedLocale*, TextHash, std::equal_to<>>;

struct KeptLocales {
  std::mutex mutex;
  LocaleTable by_tag;
};

KeptLocales& kept_locales() {
  static auto* kept = new KeptLocales;  // never destroyed: bundles may outlive static teardown
  return *kept;
}

// This thread's view of the kept records, so that a known tag takes no lock.
struct LocaleCache {
  LocaleTable by_tag;
  // The tag asked for last, which is nearly always the next one asked for.
  std::string last_tag;
  const detail::ParsedLocale* last = nullptr;
};

thread_local constinit qor::ThreadSlot<LocaleCache> g_locale_cache{"qor_localization::bundle"};

std::unique_ptr<detail::ParsedLocale> parse_locale(std::string_view tag) {
  auto parsed = std::make_unique<detail::ParsedLocale>();
  parsed->locale = parse_language_tag(tag);
  parsed->tag = canonical_tag(parsed->locale);
  return parsed;
}

}  // namespace

namespace detail {

const ParsedLocale* parsed_locale(std::string_view tag, std::unique_ptr<ParsedLocale>& own) {
  LocaleCache& cache = g_locale_cache.get();
  if (cache.last != nullptr && cache.last_tag == tag) return cache.last;
  auto it = cache.by_tag.find(tag);
  if (it == cache.by_tag.end()) {
    const ParsedLocale* kept = nullptr;
    {
      KeptLocales& all = kept_locales();
      std::lock_guard<std::mutex> lock(all.mutex);
      if (auto found = all.by_tag.find(tag); found != all.by_tag.end()) kept = found->second;
    }
    if (kept == nullptr) {
      std::unique_ptr<ParsedLocale> parsed = parse_locale(tag);
      KeptLocales& all = kept_locales();
      std::lock_guard<std::mutex> lock(all.mutex);
      if (auto found = all.by_tag.find(tag); found != all.by_tag.end()) {
        kept = found->second;  // another thread kept it meanwhile
      } else if (all.by_tag.size() < kMaxKeptTags) {
        kept = parsed.release();
        all.by_tag.emplace(std::string(tag), kept);
      } else {
        own = std::move(parsed);
        return own.get();
      }
    }
    it = cache.by_tag.emplace(std::string(tag), kept).first;
  }
  cache.last_tag = it->first;
  cache.last = it->second;
  return cache.last;
}

namespace {

// The slot of NUMBER or DATETIME, kNotBuiltIn for any other name. Each name is compared at its
// own fixed length, which the compiler does in a register rather than through a call to memcmp:
// every bundle the application makes sets both. (A plain index: an optional comes back through
// the stack, and reading it whole waits for its two narrower stores.)
constexpr std::size_t kNotBuiltIn = 2;
std::size_t built_in_slot(std::string_view name) noexcept {
  if (name.size() == 6 && std::memcmp(name.data(), "NUMBER", 6) == 0) return 0;
  if (name.size() == 8 && std::memcmp(name.data(), "DATETIME", 8) == 0) return 1;
  return kNotBuiltIn;
}

}  // namespace

void FunctionTable::set(std::string_view name, FluentFunction function) {
  if (const std::size_t slot = built_in_slot(name); slot != kNotBuiltIn) {
    built_in_[slot] = function;
    return;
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
  if (const std::size_t slot = built_in_slot(name); slot != kNotBuiltIn) return built_in_[slot];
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
  data_->parsed = detail::parsed_locale(tag, data_->own_parsed);
}

Bundle::Bundle(Bundle&&) noexcept = default;
Bundle& Bundle::operator=(Bundle&&) noexcept = default;
Bundle::~Bundle() = default;

std::size_t Bundle::add_resource(std::string_view ftl) {
  detail::Resource resource = detail::parse_ftl(ftl);
  detail::BundleData::Entries& entries = data_->entries_to_fill();
  entries.messages.reserve(entries.messages.size() + resource.entries.size());
  for (detail::Message& entry : resource.entries) {
    auto& table = entry.is_term ? entries.terms : entries.messages;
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
  return data_->find_message(id) != nullptr;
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
