#pragma once
// Announcements to assistive technology (a saved document, a finished search). Main thread.

#include <cstdint>
#include <string_view>

namespace qor_core {

// Politeness of an announcement: the backend lets a medium one wait for the current speech.
enum class AnnouncementPriority : std::uint8_t { Medium = 0, High = 1 };

// Noted in the announcement capture while it is on, then said by the backend (which drops it
// where the toolkit cannot announce).
void announce(std::string_view text, AnnouncementPriority priority = AnnouncementPriority::Medium);

}  // namespace qor_core
