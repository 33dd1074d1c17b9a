#pragma once
// Where a scroll goes: an edge of a scroll node, an offset in it, or the node carrying an id.

#include <string>
#include <variant>

namespace qor_core {

struct ScrollTarget {
  struct Top {
    friend bool operator==(const Top&, const Top&) = default;
  };
  struct Bottom {
    friend bool operator==(const Bottom&, const Bottom&) = default;
  };
  struct Leading {
    friend bool operator==(const Leading&, const Leading&) = default;
  };
  struct Trailing {
    friend bool operator==(const Trailing&, const Trailing&) = default;
  };
  struct Offset {
    double x = 0;
    double y = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
  };
  struct Element {
    std::string id;
    friend bool operator==(const Element&, const Element&) = default;
  };
  using Choice = std::variant<Top, Bottom, Leading, Trailing, Offset, Element>;
  Choice choice;
  friend bool operator==(const ScrollTarget&, const ScrollTarget&) = default;
};

}  // namespace qor_core
