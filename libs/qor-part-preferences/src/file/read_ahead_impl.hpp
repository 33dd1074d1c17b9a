#pragma once
// The store's first read, made on a thread of its own, and the wait of the threads that must not
// wait for a store that stopped answering.

namespace qor_part_preferences::detail {

// Whether a read on the calling thread may go to the store now: true at once on a thread that
// waits for the store (the default), once the read ahead is over, or without one; on a thread
// that does not wait, false past the read ahead's bound while it is still under way, when the
// read answers as for a store without a file.
bool store_answering();

// Reads the store into the cache under the store's lock (prefs_file.cpp).
void read_store_now();

}  // namespace qor_part_preferences::detail
