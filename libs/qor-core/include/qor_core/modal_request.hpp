#pragma once
// What the core asks the native side to present (an alert, a prompt, a file or folder chooser)
// and the answer that comes back.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor_core/tree_event.hpp"

namespace qor_core {

// An alert button's appearance and role; Cancel answers the dialog's close.
enum class AlertButtonStyle : std::uint8_t { Default = 0, Cancel = 1, Destructive = 2 };

struct AlertButton {
  std::string label;
  AlertButtonStyle style = AlertButtonStyle::Default;
  friend bool operator==(const AlertButton&, const AlertButton&) = default;
};

struct FileFilterSpec {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "png"
  friend bool operator==(const FileFilterSpec&, const FileFilterSpec&) = default;
};

namespace modal {
struct Alert {
  std::string title;
  std::vector<AlertButton> buttons;
  std::optional<std::string> message;
  // The final flag byte of an alert request; the confirmation dialog sends 0, and presenting
  // does not read it.
  std::uint8_t flag = 0;
  friend bool operator==(const Alert&, const Alert&) = default;
};
struct Prompt {
  std::string title;
  std::string placeholder;
  std::string initial_text;
  std::string ok_label;
  std::string cancel_label;
  std::optional<std::string> message;
  friend bool operator==(const Prompt&, const Prompt&) = default;
};
struct OpenFile {
  std::string title;
  std::vector<FileFilterSpec> filters;
  bool multiple = false;
  friend bool operator==(const OpenFile&, const OpenFile&) = default;
};
struct SelectFolder {
  std::string title;
  friend bool operator==(const SelectFolder&, const SelectFolder&) = default;
};
struct SaveFile {
  std::string title;
  std::string initial_name;
  std::vector<FileFilterSpec> filters;
  friend bool operator==(const SaveFile&, const SaveFile&) = default;
};
}  // namespace modal

// Kinds 0 to 4: alert, prompt, open file, select folder, save file.
using ModalRequest = std::variant<modal::Alert, modal::Prompt, modal::OpenFile, modal::SelectFolder,
                                  modal::SaveFile>;
static_assert(std::variant_size_v<ModalRequest> == 5);

// A chosen button, a confirmed text, chosen paths, or nothing (dismissed); the payload of the
// presentation-answer event.
using ModalAnswer = PresentationAnswer;

}  // namespace qor_core
