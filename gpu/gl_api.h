// The EGL and GL entry points whose results decide the GL context's
// creation paths, reached through one table so that tests can replace
// single entries (no display, no ES 3, no configuration, missing optional
// entry points). A null optional entry means the platform lacks it.

#ifndef GPU_GL_API_H_
#define GPU_GL_API_H_

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>

namespace ostrevin {

struct GlApi {
  EGLDisplay (*egl_get_display)(EGLNativeDisplayType);
  EGLBoolean (*egl_initialize)(EGLDisplay, EGLint*, EGLint*);
  EGLBoolean (*egl_choose_config)(EGLDisplay, const EGLint*, EGLConfig*,
                                  EGLint, EGLint*);
  EGLContext (*egl_create_context)(EGLDisplay, EGLConfig, EGLContext,
                                   const EGLint*);
  EGLSurface (*egl_create_pbuffer_surface)(EGLDisplay, EGLConfig,
                                           const EGLint*);
  EGLint (*egl_get_error)();
  __eglMustCastToProperFunctionPointerType (*egl_get_proc_address)(
      const char*);
  const GLubyte* (*gl_get_string)(GLenum);
  void (*gl_get_integerv)(GLenum, GLint*);
  GLenum (*gl_get_error)();
  // Optional: entry points that only OpenGL ES 3 has.
  const GLubyte* (*gl_get_stringi)(GLenum, GLuint);
  void (*gl_wait_sync)(GLsync, GLbitfield, GLuint64);
  void (*gl_tex_storage_2d)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
  void (*gl_get_query_objectuiv)(GLuint, GLenum, GLuint*);
};

// The table in use.
const GlApi& gl_api();

// The platform's own entry points.
GlApi PlatformGlApi();

// Replaces the table for the life of the object (tests only; not
// thread-safe against GL work running at the same time).
class ScopedGlApiForTest {
 public:
  explicit ScopedGlApiForTest(const GlApi& api);
  ~ScopedGlApiForTest();
  ScopedGlApiForTest(const ScopedGlApiForTest&) = delete;
  ScopedGlApiForTest& operator=(const ScopedGlApiForTest&) = delete;

 private:
  GlApi saved_;
};

}  // namespace ostrevin

#endif  // GPU_GL_API_H_
