// LeakSanitizer's defaults for the test programs that load GL drivers. Its scan of the
// threads' dynamic thread-local storage can crash on this glibc once the drivers are
// loaded, so these programs scan without it; the loader's own lists, reachable only
// from there, are then suppressed (scripts/lsan.supp). LSAN_OPTIONS still adds to these.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
