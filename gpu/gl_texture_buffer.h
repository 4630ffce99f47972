// One GL texture that a node produces and others consume, with the sync
// points that make that safe across contexts; deleted on its creating
// context once every recorded consumer is done with it.

#ifndef GPU_GL_TEXTURE_BUFFER_H_
#define GPU_GL_TEXTURE_BUFFER_H_

#include <functional>
#include <memory>

#include "gpu/gl_context.h"
#include "gpu/gpu_buffer_format.h"

namespace ostrevin {

class GlTextureBuffer {
 public:
  using DeletionCallback = std::function<void(std::shared_ptr<GlSyncPoint>)>;

  // Wraps an existing texture; `deletion_callback` is called once, at
  // destruction, with the consumers' sync point.
  static std::unique_ptr<GlTextureBuffer> Wrap(
      GLenum target, GLuint name, int width, int height,
      GpuBufferFormat format, DeletionCallback deletion_callback);
  // A new GL_TEXTURE_2D on the GL context current on the calling thread,
  // filled from `data` when given; null without a current context or name.
  static std::unique_ptr<GlTextureBuffer> Create(int width, int height,
                                                 GpuBufferFormat format,
                                                 const void* data = nullptr);

  GlTextureBuffer(const GlTextureBuffer&) = delete;
  GlTextureBuffer& operator=(const GlTextureBuffer&) = delete;
  ~GlTextureBuffer();

  GLuint name() const { return name_; }
  GLenum target() const { return target_; }
  int width() const { return width_; }
  int height() const { return height_; }
  GpuBufferFormat format() const { return format_; }

  void Updated(std::shared_ptr<GlSyncPoint> prod_token);
  void DidRead(std::shared_ptr<GlSyncPoint> cons_token);
  void WaitUntilComplete();
  void WaitOnGpu();
  void WaitForConsumers();
  void WaitForConsumersOnGpu();
  // Prepares a returned buffer for a new producer.
  void Reuse();

 private:
  GlTextureBuffer(GLenum target, GLuint name, int width, int height,
                  GpuBufferFormat format, DeletionCallback deletion_callback);
  bool CreateInternal(const void* data);

  GLuint name_ = 0;
  const int width_ = 0;
  const int height_ = 0;
  const GpuBufferFormat format_ = kFormatUnknown;
  const GLenum target_ = GL_TEXTURE_2D;
  std::shared_ptr<GlSyncPoint> producer_sync_;
  std::unique_ptr<GlMultiSyncPoint> consumer_syncs_ =
      std::make_unique<GlMultiSyncPoint>();
  DeletionCallback deletion_callback_;
};

}  // namespace ostrevin

#endif  // GPU_GL_TEXTURE_BUFFER_H_
