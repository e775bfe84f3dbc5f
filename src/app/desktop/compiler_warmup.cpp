/*
 * Links a tiny OpenGL program in a context without a surface, so that the process has used its
 * shader compiler before the window needs it. openDisplay() fills the Api table and leaves an
 * initialised display in m_display; compile() needs that display and adds a context. A step that
 * fails puts its reason in `why` and returns false, and the destructor releases whatever the
 * members hold by then. EGL keeps the bound API and the current context per thread, which ties the
 * calls and the destruction to the same one.
 */
#include "app/desktop/compiler_warmup.h"

// Only the types and names: every function is looked up at run time. Without this the EGL
// header pulls in Xlib's, whose macros clash with everything.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <cstring>
#include <utility>

namespace carpark::desktop {

namespace {

using GLuint = unsigned int;
using GLint = int;
using GLenum = unsigned int;
using GLsizei = int;
using GLchar = char;
// Written out because no GL header is included; they go straight to the driver, so they must equal
// GL's own values.
constexpr GLenum kVertexShader = 0x8B31;
constexpr GLenum kFragmentShader = 0x8B30;
constexpr GLenum kLinkStatus = 0x8B82;

// The window's shaders are of this version: the compiler is warmed for the same language.
constexpr const char* kVertex = "#version 330 core\n"
                                "layout(location = 0) in vec2 a_pos;\n"
                                "out vec2 v_uv;\n"
                                "void main() { v_uv = a_pos * 0.5 + 0.5;"
                                " gl_Position = vec4(a_pos, 0.0, 1.0); }\n";
// v_uv must keep the name and type the vertex shader writes, or the program does not link.
// texture() and smoothstep() make the compiler resolve built-in functions.
constexpr const char* kFragment = "#version 330 core\n"
                                  "in vec2 v_uv;\n"
                                  "uniform sampler2D u_texture;\n"
                                  "out vec4 o_color;\n"
                                  "void main() { o_color = texture(u_texture, v_uv)"
                                  " * smoothstep(0.0, 1.0, v_uv.x); }\n";

// F is deduced from the pointer passed in, so each symbol is cast to its member's own type. A
// missing symbol gives false, which ends the chain of checks in load().
template <typename F> bool lookUp(F& out, void* library, const char* name) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

} // namespace

// Defined here so that the header needs no EGL types. The pointers may be called only after load()
// has returned true.
struct CompilerWarmup::Api {
    PFNEGLGETPROCADDRESSPROC getProcAddress = nullptr;
    PFNEGLINITIALIZEPROC initialize = nullptr;
    PFNEGLTERMINATEPROC terminate = nullptr;
    PFNEGLBINDAPIPROC bindApi = nullptr;
    PFNEGLCREATECONTEXTPROC createContext = nullptr;
    PFNEGLDESTROYCONTEXTPROC destroyContext = nullptr;
    PFNEGLMAKECURRENTPROC makeCurrent = nullptr;
    PFNEGLRELEASETHREADPROC releaseThread = nullptr;
    PFNEGLQUERYDEVICESEXTPROC queryDevices = nullptr;
    PFNEGLQUERYDEVICESTRINGEXTPROC queryDeviceString = nullptr;
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr;

    bool load(std::string& why) {
        // The handle stays open for the life of the process, as the GL libraries keep theirs.
        void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!egl) {
            why = "no libEGL.so.1";
            return false;
        }
        // The core functions come from dlsym because eglGetProcAddress is not bound to return them
        // before EGL 1.5.
        if (!lookUp(getProcAddress, egl, "eglGetProcAddress") ||
            !lookUp(initialize, egl, "eglInitialize") || !lookUp(terminate, egl, "eglTerminate") ||
            !lookUp(bindApi, egl, "eglBindAPI") || !lookUp(createContext, egl, "eglCreateContext") ||
            !lookUp(destroyContext, egl, "eglDestroyContext") ||
            !lookUp(makeCurrent, egl, "eglMakeCurrent") ||
            !lookUp(releaseThread, egl, "eglReleaseThread")) {
            why = "libEGL.so.1 lacks EGL 1.4";
            return false;
        }
        // A library need not export extension functions as symbols, so these are asked for by
        // name. No display exists yet, and none is needed for the lookup.
        queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(
            getProcAddress("eglQueryDevicesEXT"));
        queryDeviceString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
            getProcAddress("eglQueryDeviceStringEXT"));
        getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            getProcAddress("eglGetPlatformDisplayEXT"));
        if (!queryDevices || !queryDeviceString || !getPlatformDisplay) {
            why = "EGL has no device platform";
            return false;
        }
        return true;
    }
};

CompilerWarmup::CompilerWarmup() = default;

// Undoes only what was reached: m_api is null if the library never loaded, and m_display is null
// if no display was initialised.
CompilerWarmup::~CompilerWarmup() {
    if (!m_api) {
        return;
    }
    if (m_display) {
        auto* display = static_cast<EGLDisplay>(m_display);
        if (m_context) {
            // Unbound first: EGL puts off destroying a context for as long as it is current on a
            // thread.
            m_api->makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            m_api->destroyContext(display, static_cast<EGLContext>(m_context));
        }
        m_api->terminate(display);
    }
    // Drops the thread's remaining EGL state, even when no display was opened.
    m_api->releaseThread();
}

bool CompilerWarmup::openDisplay(std::string& why) {
    auto api = std::make_unique<Api>();
    if (!api->load(why)) {
        return false;
    }
    // Kept only once loaded, so a non-null m_api has all its pointers set. Later failures here
    // leave it for the destructor.
    m_api = std::move(api);
    // Mesa's software device, never a GPU: the warm-up must not wake hardware it may not use.
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!m_api->queryDevices(16, devices, &count)) {
        why = "EGL lists no devices";
        return false;
    }
    EGLDeviceEXT software = EGL_NO_DEVICE_EXT;
    // Stops at the first match: with count 3 and the software device at index 1, index 2 is not
    // asked. A device whose string is null is skipped.
    for (EGLint i = 0; i < count && software == EGL_NO_DEVICE_EXT; ++i) {
        const char* extensions = m_api->queryDeviceString(devices[i], EGL_EXTENSIONS);
        if (extensions && std::strstr(extensions, "EGL_MESA_device_software")) {
            software = devices[i];
        }
    }
    if (software == EGL_NO_DEVICE_EXT) {
        why = "no software device (not Mesa's EGL)";
        return false;
    }
    EGLDisplay display = m_api->getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, software, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !m_api->initialize(display, &major, &minor)) {
        why = "the software device's display did not start";
        return false;
    }
    // Stored only after initialize() succeeded, so the destructor's terminate() has a matching
    // start.
    m_display = display;
    return true;
}

bool CompilerWarmup::compile(std::string& why) {
    // Covers m_api too, since m_display is set only after it.
    if (!m_display) {
        why = "no display";
        return false;
    }
    auto* display = static_cast<EGLDisplay>(m_display);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = EGL_NO_CONTEXT;
    // eglCreateContext makes a context for the bound API, which is OpenGL ES by default. If
    // binding fails, context stays EGL_NO_CONTEXT and the check below reports it.
    if (m_api->bindApi(EGL_OPENGL_API)) {
        // No config and no surface: the context only compiles.
        context =
            m_api->createContext(display, static_cast<EGLConfig>(nullptr), EGL_NO_CONTEXT,
                                 attributes);
    }
    if (context == EGL_NO_CONTEXT) {
        why = "no OpenGL 3.3 core context on the software device";
        return false;
    }
    // Stored before it is made current, so that the destructor also destroys it when that fails.
    m_context = context;
    if (!m_api->makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        why = "the context cannot be made current without a surface";
        return false;
    }
    using CreateShader = GLuint (*)(GLenum);
    using ShaderSource = void (*)(GLuint, GLsizei, const GLchar* const*, const GLint*);
    using OneName = void (*)(GLuint);
    using TwoNames = void (*)(GLuint, GLuint);
    using CreateProgram = GLuint (*)();
    using GetProgramiv = void (*)(GLuint, GLenum, GLint*);
    auto proc = [this](const char* name) { return m_api->getProcAddress(name); };
    auto createShader = reinterpret_cast<CreateShader>(proc("glCreateShader"));
    auto shaderSource = reinterpret_cast<ShaderSource>(proc("glShaderSource"));
    auto compileShader = reinterpret_cast<OneName>(proc("glCompileShader"));
    auto deleteShader = reinterpret_cast<OneName>(proc("glDeleteShader"));
    auto createProgram = reinterpret_cast<CreateProgram>(proc("glCreateProgram"));
    auto attachShader = reinterpret_cast<TwoNames>(proc("glAttachShader"));
    auto linkProgram = reinterpret_cast<OneName>(proc("glLinkProgram"));
    auto getProgramiv = reinterpret_cast<GetProgramiv>(proc("glGetProgramiv"));
    auto deleteProgram = reinterpret_cast<OneName>(proc("glDeleteProgram"));
    if (!createShader || !shaderSource || !compileShader || !deleteShader || !createProgram ||
        !attachShader || !linkProgram || !getProgramiv || !deleteProgram) {
        why = "the context lacks the shader functions";
        return false;
    }
    GLuint program = createProgram();
    // Compile status is not read for either shader: one that failed to compile makes the link
    // fail, so the link status covers both. The null length array means the sources end at their
    // terminating zero.
    for (auto [type, source] : {std::pair{kVertexShader, kVertex}, {kFragmentShader, kFragment}}) {
        GLuint shader = createShader(type);
        shaderSource(shader, 1, &source, nullptr);
        compileShader(shader);
        attachShader(program, shader);
        deleteShader(shader); // freed with the program
    }
    linkProgram(program);
    // Starts at 0 so that a query that writes nothing counts as a failed link. The status has to
    // be read before the program is deleted.
    GLint linked = 0;
    getProgramiv(program, kLinkStatus, &linked);
    deleteProgram(program);
    if (!linked) {
        why = "the program did not link";
        return false;
    }
    return true;
}

} // namespace carpark::desktop
