#pragma once
// Telling the user, in the window, what happened to the application's saved state: an alert with
// one button, presented through the core's presentation service (so automation reads and answers
// it as any other alert).

#include <string>
#include <string_view>

namespace qor_app {

// Presents an alert titled with the text of `title_key` (in the language of the window) and
// `message` below it, on the main thread at its next idle moment. Any thread; nothing before the
// main loop has started.
void show_save_notice(std::string_view title_key, std::string message);

// Makes every save that fails after the ones before it succeeded tell the user so, with the
// reason ("qor_saves_failing").
void watch_failing_saves();

// Makes a store whose lines that are not text were moved beside it tell the user so, with the
// file that keeps them ("qor_saves_store_unreadable").
void watch_store_lines_aside();

}  // namespace qor_app
