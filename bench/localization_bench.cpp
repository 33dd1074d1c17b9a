// Message lookup and formatting sit on the path of every label: a simple message, a message
// with a plural selector and NUMBER, and a locale switch that reformats 1,000 labels.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_localization/localization.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_localization_ui/text_keys.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"

namespace {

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

void fresh_state() {
  qor::reset_thread_state_for_tests();
  qor_localization::start_localization("en", kApp);
}

void BM_SimpleMessage(benchmark::State& state) {
  fresh_state();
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
    const qor_localization::TextArgs args = {{"n", n}};
    benchmark::DoNotOptimize(qor_localization::localize_key("fr", "items", args));
    n = n < 5000 ? n + 1.25 : 0;
  }
  qor::reset_thread_state_for_tests();
}
BENCHMARK(BM_PluralWithNumber);

void BM_LocaleSwitch1000Labels(benchmark::State& state) {
  fresh_state();
  auto shown = std::make_shared<std::vector<std::string>>(1000);
  for (std::size_t i = 0; i < shown->size(); ++i) {
    qor_localization_ui::LabelSource label =
        i % 2 == 0 ? qor_localization_ui::label_from_text(
                         qor_localization_ui::res::str::qor_about_app().arg("app", "Qor Loom"))
                   : qor_localization_ui::label_from_text(
                         qor_localization_ui::text_key("items").arg("n", static_cast<double>(i)));
    qor_reactive::Effect::create([label, shown, i] { (*shown)[i] = (*label)(); });
  }
  bool french = false;
  for (auto _ : state) {
    french = !french;
    qor_localization::set_locale(french ? "fr" : "en");
    qor_reactive::drain_effects();
  }
  benchmark::DoNotOptimize(shown->back());
  qor::reset_thread_state_for_tests();
}
BENCHMARK(BM_LocaleSwitch1000Labels)->Unit(benchmark::kMillisecond);

}  // namespace
