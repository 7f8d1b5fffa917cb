// Exports for the library-loader tests.
extern "C" __attribute__((visibility("default"))) int ProbeFirst() { return 41; }
#ifdef PROBE_SECOND_EXPORT
extern "C" __attribute__((visibility("default"))) int ProbeSecond() { return 42; }
#endif
