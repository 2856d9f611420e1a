// A library that exports no plugin entry point, for the loader's fault table.
extern "C" __attribute__((visibility("default"))) int SimhostNotAServer() { return 42; }
