// A module that exports something other than the entry.
extern "C" __attribute__((visibility("default"))) int tonlark_probe_answer() { return 42; }
