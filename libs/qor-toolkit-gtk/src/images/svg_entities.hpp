#pragma once
// The internal entities an SVG document declares in its subset, and what text stands for once
// its references are replaced: the renderer's parser replaces them before it reads a value, so
// the cost scan reads what they stand for, not their names. An entity may refer to others; none
// may hold markup. What a document's references add to it, all its uses together, is bounded:
// a short document that stands for a long one is refused as too costly, found from the entities'
// lengths before any of it is written out.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qor_toolkit_gtk {

// What the references of one document may add to it, all their uses together.
inline constexpr std::uint64_t kMaxSvgEntityGrowth = std::uint64_t{4} << 20;
// How deep entities may refer to entities.
inline constexpr int kMaxSvgEntityDepth = 32;

// Entity names hashed under a key drawn once per process: no document can choose names that
// share a bucket and make each declaration walk all the others.
struct SvgEntityNameHash {
  std::size_t operator()(std::string_view name) const noexcept;
};

class SvgEntities {
 public:
  // Declares the entity `name` (its first declaration holds) of the literal `value`, as written
  // between its quotes; a parameter entity (`%`) is only checked. Why it is refused: markup, or a
  // reference to a parameter entity, in its value.
  std::optional<std::string> declare(std::string_view name, std::string_view value, bool parameter);

  // The text with its references replaced (character references, the five predefined entities,
  // the entities declared, in turn their own references), valid until this table ends. A
  // reference to no entity declared stays as written. Why it is refused: an entity that refers
  // to itself or nests past kMaxSvgEntityDepth, or the document's references adding more than
  // kMaxSvgEntityGrowth with this text's.
  std::optional<std::string> expand(std::string_view& text);

  // The same refusals for text whose replacement nothing reads (an element's content): it is
  // counted, not written out.
  std::optional<std::string> count(std::string_view text);

  bool empty() const noexcept { return entities_.empty(); }

 private:
  enum class Measure : std::uint8_t { Unmeasured = 0, Measuring = 1, Measured = 2 };

  struct Entity {
    std::string replacement;  // the value, its character references replaced
    Measure measure = Measure::Unmeasured;
    std::uint64_t length = 0;  // once measured: its replacement with every reference replaced
  };

  // The length of `text` with its references replaced, at most 2^62; none, with `refusal_`
  // set, when it cannot be told.
  std::optional<std::uint64_t> length_of(std::string_view text, int depth);
  void write(std::string_view text, std::string& out) const;
  // Adds what `text` grows by once replaced to the document's growth; its replaced length.
  std::optional<std::uint64_t> charge(std::string_view text);

  // The entities' names point into the document, which outlives the scan.
  std::unordered_map<std::string_view, Entity, SvgEntityNameHash> entities_;
  std::deque<std::string> expansions_;  // stable: the scan keeps views into them
  std::uint64_t growth_ = 0;
  std::optional<std::string> refusal_;
};

}  // namespace qor_toolkit_gtk
