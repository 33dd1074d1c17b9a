// Message lookup and formatting sit on the path of every label: a simple message, a message
// with a plural selector and NUMBER, and a locale switch that reformats 1,000 labels. The ftl_*
// shapes match the peer library's figures: the same catalog text, bundles made as the
// application makes them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_inputs.hpp"
#include "qor/thread_slot.hpp"
#include "qor_localization/bundle.hpp"
#include "qor_localization/localization.hpp"
#include "qor_localization/number_format.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_localization_ui/text_keys.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"

namespace {

// Times message formatting by two routes. The BM_ benchmarks go through the thread's localization
// state, which fresh_state fills from this catalog and which each of them resets at its end. The
// others build standalone bundles with new_bundle and, apart from ftl_new_bundle, fill them from
// catalog input files. Those check their catalog or its output before the timed loop and skip on a
// mismatch, so a broken input yields an error instead of a misleading figure.
const qor_localization::CatalogPair kApp[] = {
    {"en",
     "items = { $n ->\n"
     "    [one] One item\n"
     "   *[other] { NUMBER($n, maximumFractionDigits: 1) } items\n"
     "}\n"},
    {"fr",
     "items = { $n ->\n"
     "    [one] { NUMBER($n, maximumFractionDigits: 1) } élément\n"
     "   *[other] { NUMBER($n, maximumFractionDigits: 1) } éléments\n"
     "}\n"},
};

// The reset comes first so that no locale or effect left by an earlier benchmark carries over;
// every run then starts in "en".
void fresh_state() {
  qor::reset_thread_state_for_tests();
  qor_localization::start_localization("en", kApp);
}

void BM_SimpleMessage(benchmark::State& state) {
  fresh_state();
  // Built once outside the loop, so the figure covers lookup and formatting but not making the
  // arguments.
  const qor_localization::TextArgs args = {{"app", std::string("Qor Loom")}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(qor_localization::localize_key("fr", "qor_about_app", args));
  }
  qor::reset_thread_state_for_tests();
}
BENCHMARK(BM_SimpleMessage);

void BM_PluralWithNumber(benchmark::State& state) {
  fresh_state();
  double n = 0;
  for (auto _ : state) {
    // The number changes on each pass, so making the arguments is part of the measured time here.
    const qor_localization::TextArgs args = {{"n", n}};
    benchmark::DoNotOptimize(qor_localization::localize_key("fr", "items", args));
    // Steps 0, 1.25, 2.5 and so on up to 5000, then back to 0. Values such as 1.25 carry more
    // decimals than the one the catalog allows, so rounding is exercised too.
    n = n < 5000 ? n + 1.25 : 0;
  }
  qor::reset_thread_state_for_tests();
}
BENCHMARK(BM_PluralWithNumber);

void BM_LocaleSwitch1000Labels(benchmark::State& state) {
  fresh_state();
  // Each effect holds a share of this vector. Its size is fixed up front, so every captured index
  // stays valid.
  auto shown = std::make_shared<std::vector<std::string>>(1000);
  for (std::size_t i = 0; i < shown->size(); ++i) {
    // Even indexes take the simple message and odd ones the plural, 500 of each; the plural counts
    // run from 1 to 999.
    qor_localization_ui::LabelSource label =
        i % 2 == 0 ? qor_localization_ui::label_from_text(
                         qor_localization_ui::res::str::qor_about_app().arg("app", "Qor Loom"))
                   : qor_localization_ui::label_from_text(
                         qor_localization_ui::text_key("items").arg("n", static_cast<double>(i)));
    qor_reactive::Effect::create([label, shown, i] { (*shown)[i] = (*label)(); });
  }
  bool french = false;
  for (auto _ : state) {
    // The state starts in "en" and the first pass picks "fr", so no pass sets the locale already
    // in force.
    french = !french;
    qor_localization::set_locale(french ? "fr" : "en");
    // Draining inside the loop counts the rerun of the label effects in the pass that switched the
    // locale.
    qor_reactive::drain_effects();
  }
  benchmark::DoNotOptimize(shown->back());
  qor::reset_thread_state_for_tests();
}
BENCHMARK(BM_LocaleSwitch1000Labels)->Unit(benchmark::kMillisecond);

// ---- Shapes shared with the peer library

// A bundle as the application's catalogs get one: the number formatter, NUMBER and DATETIME.
qor_localization::Bundle new_bundle(std::string_view tag) {
  qor_localization::Bundle bundle(tag);
  bundle.set_number_formatter(&qor_localization::format_number_value);
  bundle.add_function("NUMBER", &qor_localization::number_function);
  bundle.add_function("DATETIME", &qor_localization::datetime_function);
  return bundle;
}

// The en-US bundle of catalog 60, or nullopt after skipping the benchmark.
std::optional<qor_localization::Bundle> catalog_60_bundle(benchmark::State& state) {
  const std::optional<std::string> text = qor_bench::read_input(state, "ftl_catalog_60.ftl");
  if (!text) return std::nullopt;
  qor_localization::Bundle bundle = new_bundle("en-US");
  // Any nonzero result rejects the whole catalog, so callers never time a partly loaded bundle.
  if (bundle.add_resource(*text) != 0) {
    state.SkipWithError("catalog 60 has syntax errors");
    return std::nullopt;
  }
  return bundle;
}

void ftl_simple_message(benchmark::State& state) {
  std::optional<qor_localization::Bundle> bundle = catalog_60_bundle(state);
  if (!bundle) return;
  const qor_localization::FormatArgs args =
      qor_localization::make_format_args({{"name", std::string("Ada Lovelace")}});
  // The expected text includes the Unicode isolate marks U+2068 and U+2069 around the inserted
  // name, so the comparison fails if they are missing.
  if (bundle->format("hello", std::nullopt, args) != "Hello, \u2068Ada Lovelace\u2069!") {
    state.SkipWithError("hello formats wrongly");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(bundle->format("hello", std::nullopt, args));
  }
}
BENCHMARK(ftl_simple_message);

void ftl_plural_select(benchmark::State& state) {
  std::optional<qor_localization::Bundle> bundle = catalog_60_bundle(state);
  if (!bundle) return;
  // Arguments are rebuilt on every call, so the loop below times that as well as the formatting.
  const auto emails = [&](double n) {
    return bundle->format(
        "emails", std::nullopt,
        qor_localization::make_format_args({{"n", qor_localization::FluentNumber{n, {}}}}));
  };
  // Checks both variants: 1 gives the wording without a number, 42 the one with the isolated
  // number.
  if (emails(1) != "You have one new email." ||
      emails(42) != "You have \u206842\u2069 new emails.") {
    state.SkipWithError("emails formats wrongly");
    return;
  }
  std::uint64_t k = 0;
  for (auto _ : state) {
    // Cycles through 0 to 99, so just one call in a hundred, n = 1, takes the singular wording.
    benchmark::DoNotOptimize(emails(static_cast<double>(k % 100)));
    ++k;
  }
}
BENCHMARK(ftl_plural_select);

void parse_catalog(benchmark::State& state, const char* file, std::size_t messages) {
  const std::optional<std::string> text = qor_bench::read_input(state, file);
  if (!text) return;
  {
    qor_localization::Bundle bundle = new_bundle("en-US");
    // Looks for a message near the end: 60 gives "msg-57" and 6000 gives "msg-5997". The count
    // must be at least 3, or the unsigned subtraction wraps.
    if (bundle.add_resource(*text) != 0 ||
        !bundle.has_message("msg-" + std::to_string(messages - 3))) {
      state.SkipWithError("the catalog did not parse whole");
      return;
    }
  }
  for (auto _ : state) {
    // A new bundle per pass keeps each parse from meeting messages added by the last one. Its
    // setup and destruction are timed too; ftl_new_bundle shows that share.
    qor_localization::Bundle bundle = new_bundle("en-US");
    benchmark::DoNotOptimize(bundle.add_resource(*text));
  }
}

void ftl_parse_60(benchmark::State& state) { parse_catalog(state, "ftl_catalog_60.ftl", 60); }
BENCHMARK(ftl_parse_60)->Unit(benchmark::kMicrosecond);

void ftl_parse_6000(benchmark::State& state) { parse_catalog(state, "ftl_catalog_6000.ftl", 6000); }
BENCHMARK(ftl_parse_6000)->Unit(benchmark::kMicrosecond);

void ftl_new_bundle(benchmark::State& state) {
  for (auto _ : state) {
    qor_localization::Bundle bundle = new_bundle("en-US");
    benchmark::DoNotOptimize(&bundle.data());
  }
}
BENCHMARK(ftl_new_bundle);

}  // namespace
