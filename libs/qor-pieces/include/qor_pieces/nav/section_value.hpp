#pragma once
// A navigation section as the nav pieces carry it: the application's own value, boxed, beside
// its key text. Two values are the same section when their keys are equal byte for byte; the
// boxed value is shared and never changed, so a copy is a clone.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qor/any_box.hpp"
#include "qor/function.hpp"

namespace qor_pieces {

class SectionValue {
 public:
  // The framework's own sections: the key is the value.
  explicit SectionValue(std::string key) : key_(std::move(key)) {}

  // An application value with the key its key function gives.
  template <class S, class KeyOf>
  static SectionValue of(S value, KeyOf&& key_of) {
    SectionValue section(std::string(key_of(value)));
    section.boxed_ = std::make_shared<const qor::AnyBox>(qor::AnyBox::make<S>(std::move(value)));
    return section;
  }

  const std::string& key() const noexcept { return key_; }
  // The application value; null for a text section or another type.
  template <class S>
  const S* get_if() const noexcept {
    return boxed_ ? boxed_->get_if<S>() : nullptr;
  }

  friend bool operator==(const SectionValue& a, const SectionValue& b) noexcept {
    return a.key_ == b.key_;
  }

 private:
  std::string key_;
  std::shared_ptr<const qor::AnyBox> boxed_;
};

// Turns a key text back into a section value; none for a text that names no value of the type.
using SectionKeyParser = qor::SharedFn<std::optional<SectionValue>(std::string_view)>;

// Text sections: every text is a key, the empty text included.
SectionKeyParser text_section_parser();

// An application type: `parse` maps a key text to a value or none, `key_of` the value back.
template <class S, class Parse, class KeyOf>
SectionKeyParser section_parser(Parse parse, KeyOf key_of) {
  return qor::share_fn<std::optional<SectionValue>(std::string_view)>(
      [parse = std::move(parse),
       key_of = std::move(key_of)](std::string_view text) -> std::optional<SectionValue> {
        std::optional<S> value = parse(text);
        if (!value) return std::nullopt;
        return SectionValue::of(std::move(*value), key_of);
      });
}

}  // namespace qor_pieces
