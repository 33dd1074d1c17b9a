#pragma once

// The value of one argument of a localized text.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qor_reactive/signal.hpp"

namespace qor_localization {

// Kinds, in order: Text, Number, TextSignal, IntegerSignal, NumberSignal. The signal kinds are
// read (tracked) each time the text is formatted, so the text follows them.
using TextArg = std::variant<std::string, double, qor_reactive::Signal<std::string>,
                             qor_reactive::Signal<std::int64_t>, qor_reactive::Signal<double>>;
static_assert(std::variant_size_v<TextArg> == 5);

using TextArgs = std::vector<std::pair<std::string, TextArg>>;

}  // namespace qor_localization
