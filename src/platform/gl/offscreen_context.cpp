/*
 * Provides an OpenGL 3.3 core context that needs no window, through EGL's surfaceless platform,
 * and a framebuffer of its own to draw into. create() leaves both current, makeCurrent() brings
 * them back after other GL work, and readPixels() copies the picture out with the top row first. A
 * non-null context_ marks that there is something to use or release.
 */
#include "platform/gl/offscreen_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>

namespace waygrid {

namespace {

// Always returns false, so create() can set the reason and leave in one statement; a null `error`
// is allowed.
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

} // namespace

OffscreenContext::~OffscreenContext() { release(); }

bool OffscreenContext::create(int width, int height, std::string* error) {
    release();
    if (width <= 0 || height <= 0) return fail(error, "the picture size must be positive");
    // Asked without a display, this looks at EGL's client extensions, which can be read before a
    // display exists.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        return fail(error, "EGL has no surfaceless platform (Mesa's EGL is needed)");
    // With libepoxy only the EXT entry point works here; the EGL 1.5 one aborts.
    EGLDisplay display =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return fail(error, "EGL gives no surfaceless display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail(error, "EGL cannot be initialised");
    // Has to come before eglCreateContext, which makes a context for the bound API; EGL's default
    // is OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(error, "EGL does not offer desktop OpenGL");

    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // The attributes name no surface type, so EGL looks for window support, which a surfaceless
    // display may lack. A null config is then passed on, and eglCreateContext decides whether to
    // accept it.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1)
        config = nullptr;

    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return fail(error, "EGL cannot create an OpenGL 3.3 core context");
    // Stored before the context is made current, because release() does nothing while context_ is
    // null and the failure below relies on it.
    display_ = display;
    context_ = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        release();
        return fail(error, "the off-screen OpenGL context cannot be made current");
    }

    width_ = width;
    height_ = height;
    // Without an EGL surface there is no default framebuffer to draw into, so this object takes
    // its place.
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &colourBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer_);
    glGenRenderbuffers(1, &depthBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        release();
        return fail(error, "the off-screen framebuffer is incomplete");
    }
    return true;
}

// Binds the framebuffer as well, since other code may have bound another one in this context.
bool OffscreenContext::makeCurrent() {
    if (!context_) return false;
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return true;
}

void OffscreenContext::release() {
    if (!context_) return;
    // The names mean something only in this context, so they are deleted only if it can be made
    // current. Otherwise they go with the context itself.
    if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        if (colourBuffer_) glDeleteRenderbuffers(1, &colourBuffer_);
        if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
    }
    framebuffer_ = colourBuffer_ = depthBuffer_ = 0;
    // A context that is still current would not be destroyed until it is let go.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    // The display stays initialised: EGL shares it among every context of the process.
    context_ = nullptr;
    display_ = nullptr;
}

void OffscreenContext::readPixels(std::vector<uint8_t>& rgb) const {
    const size_t row = static_cast<size_t>(width_) * 3;
    rgb.resize(row * static_cast<size_t>(height_));
    // Without a context the vector still gets its size, but no pixels are read.
    if (!context_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // Rows are packed without padding. At width 101 a row is 303 bytes, and the default alignment
    // of 4 would write 304 and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // OpenGL's rows run bottom up.
    std::vector<uint8_t> swap(row);
    // Swaps each row of the first half with its mirror. With height 5, rows 0 and 4 and rows 1 and
    // 3 change places, and row 2 stays.
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = rgb.data() + static_cast<size_t>(y) * row;
        uint8_t* b = rgb.data() + static_cast<size_t>(height_ - 1 - y) * row;
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
}

} // namespace waygrid
