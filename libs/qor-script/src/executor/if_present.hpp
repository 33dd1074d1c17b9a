#pragma once
// tap, select and context_menu may name an element that need not be there ("if_present").

#include <string>

#include "qor_script_protocol/step.hpp"

namespace qor_script {

// The element id of a tap, select or context_menu step whose if_present is set; else nullptr.
const std::string* if_present_id(const qor_script_protocol::Step& step) noexcept;

}  // namespace qor_script
