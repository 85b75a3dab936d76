// A shared library that loads fine but exports none of a VST3 module's entry points.
extern "C" __attribute__((visibility("default"))) int quillonRenderTestNotAModule() {
  return 1;
}
