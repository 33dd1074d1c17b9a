#pragma once
// A shared library linked into the decoder tests' program, as an application's own library
// would be: its global constructor runs once in each process and, in a decoder of a run with
// QOR_TEST_GLOBALS_SAY set, says so on stderr.

extern "C" int qor_test_library_globals_run();
