// The run's one look at whether decoders can be confined.
#include "images/untrusted_decoding.hpp"

#include "images/decoder_confinement.hpp"
#include "images/decoder_file_broker.hpp"
#include "images/decoder_messages.hpp"
#include "qor/log.hpp"

namespace qor_toolkit_gtk {
namespace {

std::optional<std::string> look_once() {
  // Either means is enough, and the second is asked about only when the first is not available.
  if (decoder_files_confinable() || decoder_opens_brokerable()) return std::nullopt;
  qor::log(qor::Level::Warn, kDecoderMessagesTarget,
           "untrusted images are not decoded: nothing on this system confines the files a "
           "decoder opens (no Landlock, and no system-call listener to open them on its behalf), "
           "so an image library taken over by hostile bytes would read the user's files; "
           "pictures from outside are not shown");
  return std::string("no decoder can be confined on this system");
}

}  // namespace

std::optional<std::string> untrusted_decoding_refusal() {
  // The static's initialisation runs once even when several threads arrive together, so the look
  // and its warning happen once. The value is never destroyed, so threads still running at exit
  // can read it.
  static const std::optional<std::string>& refusal = *new std::optional<std::string>(look_once());
  return refusal;
}

}  // namespace qor_toolkit_gtk
