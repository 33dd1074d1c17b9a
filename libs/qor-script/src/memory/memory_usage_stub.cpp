// Placeholder until memory probes land; replaced as a whole by them.
#include "qor_script/memory_usage.hpp"

namespace qor_script {

qor_script_protocol::Response measure_memory_usage(std::optional<std::uint64_t>) {
  qor_script_protocol::Response reply;
  reply.error = "not supported yet";
  return reply;
}

}  // namespace qor_script
