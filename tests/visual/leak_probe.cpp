// Run by the leak_check test in the sanitizer build. It carries the leak checker's suppressions as
// every windowed program does, prints them, and with --leak loses one buffer of its own: the
// checker must still fail that run, so the D-Bus excuse cannot hide a leak of the game's.
#include <cstdio>
#include <cstring>
#include <thread>

extern "C" const char* __lsan_default_suppressions();

namespace {
// The buffer is taken on a thread that then ends, so no stack still holds its address.
void loseABuffer() {
    std::thread([] {
        char* volatile buffer = new char[4096];
        buffer[0] = 1;
        buffer = nullptr;
    }).join();
}
} // namespace

int main(int argc, char** argv) {
    std::printf("suppressions: %s", __lsan_default_suppressions());
    if (argc > 1 && std::strcmp(argv[1], "--leak") == 0) {
        loseABuffer();
    }
    return 0;
}
