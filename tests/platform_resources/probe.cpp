// A module with resources of its own, loaded by path in the resource tests.
extern "C" __attribute__((visibility("default"))) int ResourceProbeMark() { return 7; }
