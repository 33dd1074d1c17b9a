/*
 * Gives a source location as text through its fmt formatter.
 */
#include "qor/source_location.hpp"

namespace qor {

std::string SourceLocation::to_string() const { return fmt::format("{}", *this); }

}  // namespace qor
