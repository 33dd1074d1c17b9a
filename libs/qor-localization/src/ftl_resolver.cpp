// Turns a parsed pattern into text: placeables, references, selectors and function calls.
// Failed placeables are written as their fallback text; the errors themselves are dropped.

#include <algorithm>
#include <array>
#include <string>

#include "bundle_impl.hpp"
#include "qor/text_forms.hpp"
#include "qor_localization/number_format.hpp"

namespace qor_localization {
namespace {

using detail::Expression;
using detail::ExprKind;
using detail::Pattern;

// Bounds of one formatting call: references nested deeper than this, or more placeables than
// this, fail. Together with the reader's nesting bound they keep time and stack use small even
// for hostile catalogs (messages that reference each other twice at every level).
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxPlaceables = 100;
// Bound of the text one call writes: a few references to a long message could otherwise ask for
// gigabytes. Past it the call stops and its text ends with the unknown fallback.
constexpr std::size_t kMaxOutputBytes = std::size_t{1} << 20;

constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";
constexpr std::string_view kUnknownFallback = "{???}";

struct Scope {
  // Not an aggregate, so that the list of open patterns is not zeroed on every call.
  Scope(const Bundle& bundle, const detail::BundleData& data, const FormatArgs* args)
      : bundle(bundle), data(data), args(args) {}

  const Bundle& bundle;
  const detail::BundleData& data;
  const FormatArgs* args;
  // Patterns being written, to stop reference cycles: the formatted one and the references
  // open inside it, at most one per level of depth.
  std::array<const Pattern*, kMaxDepth + 1> active;  // the first active_count are set
  std::size_t active_count = 0;
  int depth = 0;
  std::size_t placeables = 0;
  bool exhausted = false;
  // Bytes written so far, each counted once: the text of a reference is counted while it is
  // written, not again when it joins the text that holds it.
  std::size_t written = 0;
  bool out_of_room = false;
};

// Appends `text` unless that passes the output bound; the first time it would, the call
// stops and writes the unknown fallback instead.
void put(Scope& scope, std::string& out, std::string_view text) {
  if (scope.out_of_room) return;
  if (text.size() > kMaxOutputBytes - scope.written) {
    scope.out_of_room = true;
    scope.exhausted = true;
    out += kUnknownFallback;
    return;
  }
  scope.written += text.size();
  out += text;
}

// Whether the expression's text value is one the call wrote itself (a reference or a
// selection), and so is already counted.
bool writes_own_text(const Expression& expr) {
  const Expression* inner = &expr;
  while (inner->kind == ExprKind::Placeable && inner->inner) inner = inner->inner.get();
  return inner->kind == ExprKind::Message || inner->kind == ExprKind::Term ||
         inner->kind == ExprKind::Select;
}

void write_pattern(Scope& scope, const Pattern& pattern, std::string& out);
FluentValue resolve(Scope& scope, const Expression& expr);

std::string fallback_text(const Expression& expr) {
  switch (expr.kind) {
    case ExprKind::Variable:
      return "{$" + expr.name + "}";
    case ExprKind::Message:
      return "{" + expr.name + (expr.attribute.empty() ? "" : "." + expr.attribute) + "}";
    case ExprKind::Term:
      return "{-" + expr.name + (expr.attribute.empty() ? "" : "." + expr.attribute) + "}";
    case ExprKind::Function:
      return "{" + expr.name + "()}";
    case ExprKind::Placeable:
    case ExprKind::Select:
      return expr.inner ? fallback_text(*expr.inner) : std::string(kUnknownFallback);
    default:
      return std::string(kUnknownFallback);
  }
}

void write_value(Scope& scope, const FluentValue& value, const Expression& expr, std::string& out) {
  if (scope.data.number_formatter != nullptr) {
    if (std::optional<std::string> text = scope.data.number_formatter(value, scope.bundle)) {
      put(scope, out, *text);
      return;
    }
  }
  if (const auto* text = std::get_if<std::string>(&value)) {
    if (writes_own_text(expr)) {
      out += *text;  // counted already; it may end with the fallback of a call that stopped
    } else {
      put(scope, out, *text);
    }
  } else if (const auto* number = std::get_if<FluentNumber>(&value)) {
    put(scope, out, qor::display_f64(number->value));
  } else if (const auto* date = std::get_if<FluentDateTime>(&value)) {
    put(scope, out, format_date_time(*date, scope.bundle));
  } else if (std::holds_alternative<FluentError>(value)) {
    put(scope, out, fallback_text(expr));
  } else {
    put(scope, out, kUnknownFallback);
  }
}

// Writes a referenced pattern into a text, unless that would close a cycle or go too deep.
std::optional<std::string> write_reference(Scope& scope, const Pattern& pattern) {
  const auto open = scope.active.begin() + static_cast<std::ptrdiff_t>(scope.active_count);
  if (scope.depth >= kMaxDepth || scope.active_count == scope.active.size() ||
      std::find(scope.active.begin(), open, &pattern) != open) {
    return std::nullopt;
  }
  ++scope.depth;
  scope.active[scope.active_count++] = &pattern;
  std::string text;
  write_pattern(scope, pattern, text);
  --scope.active_count;
  --scope.depth;
  return text;
}

const Pattern* find_pattern(const detail::Message& message, std::string_view attribute) {
  if (attribute.empty()) return message.has_value ? &message.value : nullptr;
  for (const detail::Attribute& attr : message.attributes) {
    if (attr.name == attribute) return &attr.value;
  }
  return nullptr;
}

// The named argument of the call (or of the term being written), or null.
const FluentValue* find_argument(const Scope& scope, const std::string& name) {
  if (scope.args == nullptr) return nullptr;
  auto it = std::lower_bound(scope.args->begin(), scope.args->end(), name,
                             [](const auto& arg, const std::string& n) { return arg.first < n; });
  if (it == scope.args->end() || it->first != name) return nullptr;
  return &it->second;
}

FluentValue literal_value(const Expression& expr) {
  if (expr.kind == ExprKind::NumberLiteral) {
    FluentNumber number{expr.number, {}};
    if (expr.fraction_digits > 0) number.options.minimum_fraction_digits = expr.fraction_digits;
    return number;
  }
  return expr.name;
}

const detail::Variant* choose_variant(Scope& scope, const Expression& select) {
  const FluentValue selector = resolve(scope, *select.inner);
  const detail::Variant* chosen = nullptr;
  if (const auto* text = std::get_if<std::string>(&selector)) {
    for (const detail::Variant& v : select.variants) {
      if (!v.numeric_key && v.key == *text) return &v;
    }
  } else if (const auto* number = std::get_if<FluentNumber>(&selector)) {
    for (const detail::Variant& v : select.variants) {
      if (v.numeric_key && v.number == number->value) return &v;
    }
    const std::string category = plural_category(*number, scope.bundle);
    for (const detail::Variant& v : select.variants) {
      if (!v.numeric_key && v.key == category) return &v;
    }
  }
  for (const detail::Variant& v : select.variants) {
    if (v.is_default) chosen = &v;
  }
  return chosen;
}

FluentValue resolve(Scope& scope, const Expression& expr) {
  switch (expr.kind) {
    case ExprKind::StringLiteral:
    case ExprKind::NumberLiteral:
      return literal_value(expr);
    case ExprKind::Variable: {
      const FluentValue* value = find_argument(scope, expr.name);
      if (value == nullptr) return FluentError{};
      return *value;
    }
    case ExprKind::Message: {
      const detail::Message* message = scope.data.find_message(expr.name);
      if (message == nullptr) return FluentError{};
      const Pattern* pattern = find_pattern(*message, expr.attribute);
      if (pattern == nullptr) return FluentError{};
      std::optional<std::string> text = write_reference(scope, *pattern);
      if (!text) return FluentError{};
      return std::move(*text);
    }
    case ExprKind::Term: {
      const detail::Message* term = scope.data.find_term(expr.name);
      if (term == nullptr) return FluentError{};
      const Pattern* pattern = find_pattern(*term, expr.attribute);
      if (pattern == nullptr) return FluentError{};
      // A term sees only the named arguments of its own call.
      std::vector<std::pair<std::string, FluentValue>> own;
      if (expr.args) {
        for (const detail::NamedArgument& arg : expr.args->named) {
          own.emplace_back(arg.name, literal_value(*arg.value));
        }
      }
      const FormatArgs term_args = make_format_args(std::move(own));
      const FormatArgs* outer = scope.args;
      scope.args = &term_args;
      std::optional<std::string> text = write_reference(scope, *pattern);
      scope.args = outer;
      if (!text) return FluentError{};
      return std::move(*text);
    }
    case ExprKind::Function: {
      const FluentFunction function = scope.data.functions.find(expr.name);
      if (function == nullptr || scope.depth >= kMaxDepth) return FluentError{};
      ++scope.depth;
      std::vector<FluentValue> positional;
      std::vector<std::pair<std::string, FluentValue>> named;
      if (expr.args) {
        for (const Expression& arg : expr.args->positional)
          positional.push_back(resolve(scope, arg));
        for (const detail::NamedArgument& arg : expr.args->named) {
          named.emplace_back(arg.name, literal_value(*arg.value));
        }
      }
      --scope.depth;
      return function(scope.bundle, positional, named);
    }
    case ExprKind::Placeable: {
      if (scope.depth >= kMaxDepth) return FluentError{};
      ++scope.depth;
      FluentValue value = resolve(scope, *expr.inner);
      --scope.depth;
      return value;
    }
    case ExprKind::Select: {
      if (scope.depth >= kMaxDepth) return FluentError{};
      ++scope.depth;
      std::string text;
      if (const detail::Variant* variant = choose_variant(scope, expr)) {
        write_pattern(scope, variant->value, text);
      }
      --scope.depth;
      return text;
    }
  }
  return FluentError{};
}

void write_expression(Scope& scope, const Expression& expr, std::string& out) {
  if (expr.kind == ExprKind::Select && scope.depth < kMaxDepth) {
    ++scope.depth;
    if (const detail::Variant* variant = choose_variant(scope, expr)) {
      write_pattern(scope, variant->value, out);
    }
    --scope.depth;
    return;
  }
  if (expr.kind == ExprKind::Variable) {
    // The argument is written where it is, not copied first.
    if (const FluentValue* value = find_argument(scope, expr.name)) {
      write_value(scope, *value, expr, out);
    } else {
      write_value(scope, FluentError{}, expr, out);
    }
    return;
  }
  write_value(scope, resolve(scope, expr), expr, out);
}

void write_pattern(Scope& scope, const Pattern& pattern, std::string& out) {
  // A pattern of one element is never isolated; in longer ones every placeable is.
  const bool isolate = pattern.elements.size() > 1;
  for (const detail::PatternElement& element : pattern.elements) {
    if (!element.expr) {
      put(scope, out, element.text);
      continue;
    }
    if (scope.exhausted) return;
    if (++scope.placeables > kMaxPlaceables) {
      scope.exhausted = true;
      put(scope, out, kUnknownFallback);
      return;
    }
    if (isolate) put(scope, out, kFirstStrongIsolate);
    write_expression(scope, *element.expr, out);
    if (isolate) put(scope, out, kPopDirectionalIsolate);
  }
}

}  // namespace

std::optional<std::string> Bundle::format(std::string_view id,
                                          std::optional<std::string_view> attribute,
                                          const FormatArgs& args) const {
  if (attribute && attribute->empty()) return std::nullopt;
  const detail::Message* message = data_->find_message(id);
  if (message == nullptr) return std::nullopt;
  const Pattern* pattern = find_pattern(*message, attribute.value_or(std::string_view()));
  if (pattern == nullptr) return std::nullopt;
  Scope scope(*this, *data_, &args);
  scope.active[scope.active_count++] = pattern;
  std::string out;
  write_pattern(scope, *pattern, out);
  return out;
}

}  // namespace qor_localization
