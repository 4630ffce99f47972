// The renderer's rasterisation and depth order against an independent
// rasteriser: Mesa's OpenGL ES on a surfaceless EGL display draws the same
// triangles (orthographic, depth test LESS) in per-triangle colours. The
// renderer gets the same colours through a texture of one uniform block per
// triangle. Interior pixels must agree exactly; where they differ, the
// renderer's colour must appear within one pixel in Mesa's image (edges
// follow different tie rules).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <random>
#include <vector>

#include "Kernel/common/src/FaceTopology/Model.h"
#include "Kernel/common/src/FaceTopology/Renderer.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "gtest/gtest.h"

namespace {

const int32 kWidth = 96, kHeight = 80, kTriangles = 24;

ebs_RGBByte colourOf(int32 tA) {
  return ebs_RGBByte(uint8(40 + 9 * tA), uint8(250 - 7 * tA), uint8(17 + 37 * tA % 200));
}

// Mesa keeps some of its allocations only in its driver's own globals and
// unloads the driver (<name>_dri.so) at eglTerminate: once its data is
// unmapped nothing points at them, and the leak checker of sanitizer builds
// reports them as lost (with no stack, the module being gone). Keeping every
// loaded driver for the rest of the process leaves them reachable.
void keepGlDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* infoA, size_t, void*) {
        const char* nameL = infoA->dlpi_name;
        const size_t sizeL = nameL == nullptr ? 0 : std::strlen(nameL);
        static const char kSuffix[] = "_dri.so";
        const size_t suffixL = sizeof(kSuffix) - 1;
        if (sizeL > suffixL && std::strcmp(nameL + sizeL - suffixL, kSuffix) == 0) {
          // Raises the count of a loaded object only, and marks it never to
          // be unloaded.
          dlopen(nameL, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

// A surfaceless Mesa context with a pbuffer of the image size.
class MesaScene {
 public:
  MesaScene() {
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getDisplay == nullptr) return;
    displayE = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (displayE == EGL_NO_DISPLAY || !eglInitialize(displayE, nullptr, nullptr)) return;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                       EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24,
                                       EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(displayE, configAttributes, &config, 1, &count) || count < 1) {
      return;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
    surfaceE = eglCreatePbufferSurface(displayE, config, surfaceAttributes);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    contextE = eglCreateContext(displayE, config, EGL_NO_CONTEXT, contextAttributes);
    readyE = surfaceE != EGL_NO_SURFACE && contextE != EGL_NO_CONTEXT &&
             eglMakeCurrent(displayE, surfaceE, surfaceE, contextE);
  }
  ~MesaScene() {
    if (displayE == EGL_NO_DISPLAY) return;
    eglMakeCurrent(displayE, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (contextE != EGL_NO_CONTEXT) eglDestroyContext(displayE, contextE);
    if (surfaceE != EGL_NO_SURFACE) eglDestroySurface(displayE, surfaceE);
    keepGlDriversLoaded();
    eglTerminate(displayE);
  }
  bool ready() const { return readyE; }

  // The triangles (x, y in pixels, z mapped linearly into the depth range,
  // smaller nearer) in their colours, rows top first.
  std::vector<ebs_RGBByte> draw(const vtp_Mesh& meshA, float zMinA, float zMaxA) {
    const char* vertex =
        "attribute vec3 pos; attribute vec3 col; varying vec3 c;"
        "uniform vec4 scale;"
        "void main() { c = col; gl_Position = vec4(pos.x * scale.x - 1.0,"
        " pos.y * scale.y - 1.0, pos.z * scale.z - scale.w, 1.0); }";
    const char* fragment =
        "precision highp float; varying vec3 c;"
        "void main() { gl_FragColor = vec4(c, 1.0); }";
    const GLuint program = glCreateProgram();
    for (auto [kind, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex},
                                {GL_FRAGMENT_SHADER, fragment}}) {
      const GLuint shader = glCreateShader(kind);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      glAttachShader(program, shader);
    }
    glBindAttribLocation(program, 0, "pos");
    glBindAttribLocation(program, 1, "col");
    glLinkProgram(program);
    glUseProgram(program);
    // x in [0, W] -> [-1, 1], y likewise (read back bottom row first, so
    // row r is image row r), z in [zMin, zMax] -> [-1, 1].
    const float depth = 2.0f / (zMaxA - zMinA);
    glUniform4f(glGetUniformLocation(program, "scale"), 2.0f / kWidth,
                2.0f / kHeight, depth, zMinA * depth + 1.0f);
    std::vector<float> pos, col;
    for (int32 t = 0; t < meshA.triagArrE.size(); ++t) {
      const ets_Int3DVec& c = meshA.triagArrE[t];
      const ebs_RGBByte rgb = colourOf(t);
      for (int32 k : {c.xE, c.yE, c.zE}) {
        const ets_Float3DVec& p = meshA.posArrE[k];
        pos.insert(pos.end(), {p.xE, p.yE, p.zE});
        col.insert(col.end(), {rgb.rE / 255.0f, rgb.gE / 255.0f, rgb.bE / 255.0f});
      }
    }
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1);
    glClearDepthf(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, pos.data());
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, col.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(pos.size() / 3));
    std::vector<uint8> rgba(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glDeleteProgram(program);
    std::vector<ebs_RGBByte> out(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] = ebs_RGBByte(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
    }
    return out;
  }

 private:
  EGLDisplay displayE = EGL_NO_DISPLAY;
  EGLSurface surfaceE = EGL_NO_SURFACE;
  EGLContext contextE = EGL_NO_CONTEXT;
  bool readyE = false;
};

TEST(RendererMesaTest, InteriorPixelsAndDepthOrderAgreeWithMesa) {
  vtp_init();
  MesaScene mesa;
  if (!mesa.ready()) GTEST_SKIP() << "no surfaceless EGL display";

  // Random overlapping front-facing triangles at distinct, tilted depths.
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> x(-8, kWidth + 8), y(-8, kHeight + 8),
      z(10, 90);
  vtp_Mesh mesh;
  eim_RGBByteImage texture;
  texture.size(16 * kTriangles, 16);
  vtp_Model model;
  for (int32 t = 0; t < kTriangles; ++t) {
    ets_Float3DVec p[3];
    for (ets_Float3DVec& q : p) q = ets_Float3DVec(x(rng), y(rng), z(rng));
    ets_Triangle3D tri;
    tri.p1E = p[0];
    tri.p2E = p[1];
    tri.p3E = p[2];
    if (tri.surfaceVec().zE < 0) std::swap(p[1], p[2]);
    for (int32 k = 0; k < 3; ++k) {
      const int32 n = mesh.posArrE.size();
      mesh.posArrE.size(n + 1, true);
      mesh.posArrE[n] = p[k];
      mesh.idArrE.add(n);
      mesh.symMapE.add(-1);
    }
    mesh.triagArrE.size(t + 1, true);
    mesh.triagArrE[t] = ets_Int3DVec(3 * t, 3 * t + 1, 3 * t + 2);
    for (int32 i = 0; i < 16 * 16; ++i) {
      texture.arrPtrE[(i / 16) * texture.width() + 16 * t + i % 16] = colourOf(t);
    }
  }
  model = mesh;
  model.refArrE.size(mesh.size(), false);
  for (int32 t = 0; t < kTriangles; ++t) {
    // Well inside the triangle's uniform block, facing the texture camera.
    model.refArrE[3 * t] = ets_Float3DVec(16.0f * t + 5, 5, 0);
    model.refArrE[3 * t + 1] = ets_Float3DVec(16.0f * t + 11, 5, 0);
    model.refArrE[3 * t + 2] = ets_Float3DVec(16.0f * t + 5, 11, 0);
  }
  model.textureE = texture;

  vtp_Renderer renderer;
  eim_RGBByteImage ours;
  renderer.render(model, ours, kWidth, kHeight);
  const std::vector<ebs_RGBByte> theirs = mesa.draw(mesh, 0, 100);

  int32 same = 0, edge = 0, wrong = 0;
  for (int32 py = 0; py < kHeight; ++py) {
    for (int32 px = 0; px < kWidth; ++px) {
      const ebs_RGBByte a = ours.arrPtrE[py * kWidth + px];
      if (a == theirs[size_t(py * kWidth + px)]) {
        ++same;
        continue;
      }
      bool near = false;
      for (int32 dy = -1; dy <= 1; ++dy) {
        for (int32 dx = -1; dx <= 1; ++dx) {
          const int32 qx = px + dx, qy = py + dy;
          if (qx < 0 || qy < 0 || qx >= kWidth || qy >= kHeight) continue;
          near = near || theirs[size_t(qy * kWidth + qx)] == a;
        }
      }
      (near ? edge : wrong) += 1;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(same, kWidth * kHeight * 9 / 10);
  EXPECT_LT(edge, kWidth * kHeight / 20);
}

}  // namespace
