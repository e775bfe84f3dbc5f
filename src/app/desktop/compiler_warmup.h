#pragma once
// Mesa builds its shader compiler's built-in functions once per process, the first time any
// context compiles a shader: with a software renderer that is most of the window's first compile
// (about 8 ms of the first frame). A throwaway context on Mesa's software device, with no window
// and no surface, compiles and links a small program on the start-up worker first, while the
// main thread makes the window, so that the window's own compile finds the work done.
//
// Everything is looked up at run time (libEGL through dlopen, GL through eglGetProcAddress), so
// a system without Mesa's EGL only goes without the head start. Mesa frees its built-ins with the
// last context that holds them: the context stays until the window's context has compiled, and
// is made, used and destroyed on one thread.
#include <memory>
#include <string>

namespace carpark::desktop {

class CompilerWarmup {
  public:
    CompilerWarmup();
    ~CompilerWarmup();
    CompilerWarmup(const CompilerWarmup&) = delete;
    CompilerWarmup& operator=(const CompilerWarmup&) = delete;

    /// Opens the software device's display (Mesa's software driver starts here). False, with the
    /// reason in `why`, where there is none.
    bool openDisplay(std::string& why);
    /// Makes a context current on this thread and compiles and links a small program: true when
    /// the program linked.
    bool compile(std::string& why);

  private:
    struct Api;
    std::unique_ptr<Api> m_api;
    void* m_display = nullptr;
    void* m_context = nullptr;
};

} // namespace carpark::desktop
