// Under the leak checker (the sanitizer builds): the system's D-Bus library, which SDL loads for
// the window, keeps one buffer to the end of every run. Only that library is excused, so a leak
// of the game's own still fails the run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
