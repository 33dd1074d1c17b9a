// The sidebar's reorder and regroup rules on arbitrary sidebars and positions, as drags and
// automation hand them over (any 64-bit value): no rule fails, every answer is an accepted
// result or one of the fixed refusal texts, and accepted results point into the sidebar.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor_pieces/nav/sidebar_rules.hpp"

namespace {

// Reads the fuzz input front to back through one cursor. Past the end every byte is 0, so even an
// empty input runs the whole target. The data is borrowed and must outlive the reader.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t position() {
    // Mostly small positions, sometimes one from anywhere in the 64-bit range.
    const std::uint8_t kind = byte();
    // Kinds 0 to 239 give 0 to 23: 0x1a is 26, so position 2. The largest sidebar built below has
    // 11 sections and 11 headers, 22 rows, so small positions can still fall outside any sidebar.
    // Other kinds take eight more bytes, high byte first.
    if (kind < 0xf0) return kind % 24;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | byte();
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void expect(bool holds) {
  if (!holds) std::abort();
}

bool is_known_refusal(const qor_pieces::Denied& denied) {
  const auto& texts = qor_pieces::kSidebarRefusalTexts;
  return std::find(texts.begin(), texts.end(), denied.text()) != texts.end();
}

// An outcome that holds neither of the two alternatives tested here passes unchecked.
void check_regroup_outcome(const qor_pieces::RegroupOutcome& outcome,
                           const qor_pieces::SidebarModel& model) {
  if (const auto* denied = std::get_if<qor_pieces::Denied>(&outcome)) {
    expect(is_known_refusal(*denied) && denied->text().starts_with("regroup denied: "));
  } else if (const auto* plan = std::get_if<qor_pieces::RegroupPlan>(&outcome)) {
    const auto& sections = model.sections;
    expect(std::find(sections.begin(), sections.end(), plan->moved) != sections.end());
    // A section cannot be placed before itself; no `before` at all is accepted.
    expect(!plan->before || *plan->before != plan->moved);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  // Each section: a mobility byte (any value), whether a header opens a group at it, and
  // whether that header has a key.
  const std::size_t count = bytes.byte() % 12;
  qor_pieces::SidebarModel model;
  std::vector<std::uint8_t> mobility;
  std::vector<std::optional<std::string>> header_titles;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t shape = bytes.byte();
    // The digits after the "s" are the section's index, which the policy below reads back, so the
    // two must change together.
    model.sections.emplace_back("s" + std::to_string(i));
    mobility.push_back(bytes.byte() % 4);
    const bool header = shape & 1;
    model.starts.push_back(header);
    model.group_keys.push_back(header && (shape & 2) ? std::optional("g" + std::to_string(i))
                                                     : std::nullopt);
    // A section with neither bit adds no entry, so the titles can be fewer than the sections:
    // shapes 1, 0, 1 give three sections and two titles.
    if (header || (shape & 4))
      header_titles.push_back(header ? std::optional(std::string("H")) : std::nullopt);
  }
  const auto policy = qor::share_fn<qor_pieces::RowMobility(const qor_pieces::SectionValue&)>(
      [&](const qor_pieces::SectionValue& section) {
        // A key that is not one of those made above makes `stoul` or `at` throw, and nothing here
        // catches it, so an invented section ends the run.
        const std::size_t index = std::stoul(section.key().substr(1));
        return static_cast<qor_pieces::RowMobility>(mobility.at(index));
      });
  int moves = 0;
  const auto on_reorder = qor::share_fn<void(qor_pieces::SectionValue, qor_pieces::SectionValue)>(
      [&](qor_pieces::SectionValue moved, qor_pieces::SectionValue target) {
        expect(moved != target);
        ++moves;
      });

  // Each header takes a row of its own: three sections with two headers make 5 rows, positions 0
  // to 4.
  const std::size_t display =
      count + static_cast<std::size_t>(std::count(model.starts.begin(), model.starts.end(), true));
  for (int round = 0; round < 4; ++round) {
    const std::uint64_t from = bytes.position();
    const std::uint64_t to = bytes.position();
    // The callback counts into this variable by reference, so it starts again from zero for each
    // round's check.
    moves = 0;
    const auto reorder =
        qor_pieces::check_reorder(model.sections, header_titles, policy, on_reorder, from, to);
    if (const auto* allowed = std::get_if<qor_pieces::Allowed>(&reorder)) {
      expect(allowed->target == to && moves <= 1);
    } else {
      const auto& denied = std::get<qor_pieces::Denied>(reorder);
      expect(is_known_refusal(denied) && denied.text().starts_with("reorder denied: "));
      // A refused reorder must not have called the callback.
      expect(moves == 0);
    }

    const auto by_position = qor_pieces::regroup_by_position(model, policy, from, to);
    check_regroup_outcome(by_position, model);
    if (from >= display || to >= display) {
      expect(std::holds_alternative<qor_pieces::Denied>(by_position));
    }

    const std::uint8_t with_before = bytes.byte();
    // The position is read only when the low bit is set, so this choice shifts what later rounds
    // read.
    const std::optional<std::uint64_t> before =
        with_before & 1 ? std::optional(bytes.position()) : std::nullopt;
    check_regroup_outcome(qor_pieces::check_regroup(model, policy, from, to, before), model);
  }
  return 0;
}
