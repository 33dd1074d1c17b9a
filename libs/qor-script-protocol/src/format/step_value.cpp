/*
 * Defines Step's copying, moving, destruction and equality in one place, with compile-time checks
 * that its variant base can be default-built and moved without throwing.
 */
#include <type_traits>
#include <utility>

#include "qor_script_protocol/step.hpp"

namespace qor_script_protocol {

static_assert(std::is_nothrow_default_constructible_v<StepVariant>);
static_assert(std::is_nothrow_move_constructible_v<StepVariant>);
static_assert(std::is_nothrow_move_assignable_v<StepVariant>);

Step::Step() noexcept = default;
Step::Step(const Step& other) = default;
Step::Step(Step&& other) noexcept = default;
Step& Step::operator=(const Step& other) = default;
Step& Step::operator=(Step&& other) noexcept = default;
Step::~Step() = default;

bool operator==(const Step& a, const Step& b) {
  // The casts select the variant's comparison; without them this operator would call itself.
  return static_cast<const StepVariant&>(a) == static_cast<const StepVariant&>(b);
}

}  // namespace qor_script_protocol
