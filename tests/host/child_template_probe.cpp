// A module holding one child dialog template placed away from its parent's
// corner, loaded by path by the template picture test.
extern "C" __attribute__((visibility("default"))) int ChildTemplateProbeMark() { return 1; }
