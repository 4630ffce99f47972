/*
 * Holds one process-wide table of EGL and GL function pointers, filled from the platform on first
 * use and read by const reference. The scoped test object copies the table, installs its own and
 * puts the copy back when destroyed.
 */
#include "gpu/gl_api.h"

namespace ostrevin {
namespace {

GlApi& MutableApi() {
  // Never deleted, so the table stays usable during static destruction.
  static GlApi* api = new GlApi(PlatformGlApi());
  return *api;
}

}  // namespace

GlApi PlatformGlApi() {
  GlApi api;
  api.egl_get_display = &eglGetDisplay;
  api.egl_initialize = &eglInitialize;
  api.egl_choose_config = &eglChooseConfig;
  api.egl_create_context = &eglCreateContext;
  api.egl_create_pbuffer_surface = &eglCreatePbufferSurface;
  api.egl_get_error = &eglGetError;
  api.egl_get_proc_address = &eglGetProcAddress;
  api.gl_get_string = &glGetString;
  api.gl_get_integerv = &glGetIntegerv;
  api.gl_get_error = &glGetError;
  api.gl_get_stringi = &glGetStringi;
  api.gl_wait_sync = &glWaitSync;
  api.gl_tex_storage_2d = &glTexStorage2D;
  api.gl_get_query_objectuiv = &glGetQueryObjectuiv;
  return api;
}

const GlApi& gl_api() { return MutableApi(); }

ScopedGlApiForTest::ScopedGlApiForTest(const GlApi& api)
    : saved_(MutableApi()) {
  MutableApi() = api;
}

ScopedGlApiForTest::~ScopedGlApiForTest() { MutableApi() = saved_; }

}  // namespace ostrevin
