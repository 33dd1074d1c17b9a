#pragma once
// Who writes a step's final reply to the client: whichever thread has it in hand.

#include <functional>

#include "qor_script_protocol/response.hpp"

namespace qor_script {

// Writes one final reply to the connection; false when the connection cannot take it. May run on
// the main thread while the server thread waits for it.
using ReplyDelivery = std::function<bool(const qor_script_protocol::Response&)>;

}  // namespace qor_script
