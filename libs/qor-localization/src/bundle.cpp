// Bundles: one locale, the entries of one FTL text, NUMBER and DATETIME.

#include "qor_localization/bundle.hpp"

#include <algorithm>

#include "bundle_impl.hpp"
#include "qor/log.hpp"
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

}  // namespace

FormatArgs make_format_args(std::vector<std::pair<std::string, FluentValue>> args) {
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

Bundle::Bundle(std::string_view tag) : data_(std::make_unique<detail::BundleData>()) {
  data_->locale = parse_language_tag(tag);
  data_->tag = canonical_tag(data_->locale);
}

Bundle::Bundle(Bundle&&) noexcept = default;
Bundle& Bundle::operator=(Bundle&&) noexcept = default;
Bundle::~Bundle() = default;

std::size_t Bundle::add_resource(std::string_view ftl) {
  detail::Resource resource = detail::parse_ftl(ftl);
  for (detail::Message& entry : resource.entries) {
    auto& table = entry.is_term ? data_->terms : data_->messages;
    // try_emplace keeps the first definition of a key; the repeat is dropped silently.
    std::string id = entry.id;
    table.try_emplace(std::move(id), std::move(entry));
  }
  return resource.error_count;
}

void Bundle::add_function(std::string_view name, FluentFunction function) {
  for (auto& [known, fn] : data_->functions) {
    if (known == name) {
      fn = function;
      return;
    }
  }
  data_->functions.emplace_back(std::string(name), function);
}

void Bundle::set_number_formatter(NumberFormatterFn formatter) {
  data_->number_formatter = formatter;
}

bool Bundle::has_message(std::string_view id) const {
  return data_->messages.find(id) != data_->messages.end();
}

const std::string& Bundle::locale_tag() const noexcept { return data_->tag; }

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
