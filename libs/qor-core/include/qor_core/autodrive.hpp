#pragma once
// Autodrive: a small scripted driver for demonstrations and smoke tests that needs no automation
// connection. Main thread.

#include <string_view>

namespace qor_core {

// Runs a script of commands separated by ";": "shot:<path>" writes a PNG capture of the main
// window to the path once the window has painted a frame after the commands before it;
// "<element id>:<verb>[:<rest>]" sends the node the events the backend would send for that user
// action (tap, drag, press, text, toggle, value, select). Empty commands are skipped; an unknown
// id is a warning and the script goes on. A shot that cannot be captured or written is an error
// and ends the script. Commands after a shot run in later main-loop tasks, once it is written.
void run_autodrive(std::string_view script);

}  // namespace qor_core
