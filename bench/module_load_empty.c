/* An empty shared object: the baseline module_load lists beside the real module. */
