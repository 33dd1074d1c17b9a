#pragma once
// The thread's dark-mode signal: created on first read from the installed tree's answer, and
// alive as long as the thread.

#include "qor_reactive/signal.hpp"

namespace qor_core {

// Panics "reentrant init" when reading it created it a second time meanwhile.
qor_reactive::Signal<bool> dark_mode_signal();

}  // namespace qor_core
