// LeakSanitizer's defaults for the test programs that load GL drivers. Its scan of the
// threads' dynamic thread-local storage can crash on this glibc once the drivers are
// loaded, so these programs scan without it; what the system libraries then seem to leak
// (reachable only from there) is suppressed. The suppressions are named here too because
// the build runs these programs to list their tests, outside the test presets' settings;
// LSAN_OPTIONS still adds to these.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0:print_suppressions=0:suppressions=" WAYGRID_SOURCE_DIR "/scripts/lsan.supp";
}
