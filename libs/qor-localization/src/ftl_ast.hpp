#pragma once

// The parsed form of an FTL text: messages and terms made of patterns, placeables and selectors.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qor_localization::detail {

struct Expression;

// A text run (expr empty) or a placeable.
struct PatternElement {
  std::string text;
  std::unique_ptr<Expression> expr;
};

struct Pattern {
  std::vector<PatternElement> elements;
};

struct Variant {
  std::string key;  // identifier, or the number literal's text
  bool numeric_key = false;
  double number = 0;  // the key's value when numeric
  bool is_default = false;
  Pattern value;
};

struct NamedArgument {
  std::string name;
  std::unique_ptr<Expression> value;  // a string or number literal
};

struct CallArguments {
  std::vector<Expression> positional;
  std::vector<NamedArgument> named;
};

enum class ExprKind : std::uint8_t {
  StringLiteral,
  NumberLiteral,
  Variable,
  Message,
  Term,
  Function,
  Placeable,  // a placeable nested in a placeable
  Select,
};

struct Expression {
  ExprKind kind = ExprKind::StringLiteral;
  std::string name;                     // literal value, or the referenced name
  std::string attribute;                // message or term attribute, empty when none
  double number = 0;                    // number literal
  std::size_t fraction_digits = 0;      // number literal
  std::unique_ptr<CallArguments> args;  // function call, or term call (may be null)
  std::unique_ptr<Expression> inner;    // nested placeable, or the selector
  std::vector<Variant> variants;
};

struct Attribute {
  std::string name;
  Pattern value;
};

struct Message {
  std::string id;
  bool is_term = false;
  bool has_value = false;
  Pattern value;
  std::vector<Attribute> attributes;
};

struct Resource {
  std::vector<Message> entries;  // messages and terms in source order
  std::size_t error_count = 0;
};

// Parses an FTL text. An entry with a syntax error, or with bytes that are not UTF-8, is
// skipped up to the next line that can start an entry; every such entry counts one error.
Resource parse_ftl(std::string_view source);

}  // namespace qor_localization::detail
