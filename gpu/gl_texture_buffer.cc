/*
 * Creates or wraps a GL texture and orders its use between those who write it and those who read
 * it. A producer records one sync point with Updated(), readers add theirs with DidRead(), and the
 * wait methods hold up either the CPU or just the GPU. Reuse() clears both sides for the next
 * producer, while destruction passes the readers' points to the deletion callback. No method takes
 * a lock.
 */
#include "gpu/gl_texture_buffer.h"

#include <utility>

#include "base/logging.h"

namespace ostrevin {

GlTextureBuffer::GlTextureBuffer(GLenum target, GLuint name, int width,
                                 int height, GpuBufferFormat format,
                                 DeletionCallback deletion_callback)
    : name_(name),
      width_(width),
      height_(height),
      format_(format),
      target_(target),
      deletion_callback_(std::move(deletion_callback)) {}

std::unique_ptr<GlTextureBuffer> GlTextureBuffer::Wrap(
    GLenum target, GLuint name, int width, int height, GpuBufferFormat format,
    DeletionCallback deletion_callback) {
  return std::unique_ptr<GlTextureBuffer>(new GlTextureBuffer(
      target, name, width, height, format, std::move(deletion_callback)));
}

std::unique_ptr<GlTextureBuffer> GlTextureBuffer::Create(
    int width, int height, GpuBufferFormat format, const void* data) {
  std::unique_ptr<GlTextureBuffer> buf(
      new GlTextureBuffer(GL_TEXTURE_2D, 0, width, height, format, nullptr));
  // On failure the deletion callback is still unset, so destroying `buf` issues no GL call.
  if (!buf->CreateInternal(data)) return nullptr;
  return buf;
}

bool GlTextureBuffer::CreateInternal(const void* data) {
  std::shared_ptr<GlContext> context = GlContext::GetCurrent();
  if (!context) return false;

  glGenTextures(1, &name_);
  if (!name_) return false;

  glBindTexture(target_, name_);
  const GlTextureInfo& info = GlTextureInfoForGpuBufferFormat(format_, 0);
  const GlApi& api = gl_api();
  if (info.gl_internal_format == GL_RGBA16F &&
      api.gl_tex_storage_2d != nullptr) {
    // glTexStorage2D() only allocates and takes no pixels, so initial data cannot be honoured on
    // this path.
    CHECK(data == nullptr) << "unimplemented";
    api.gl_tex_storage_2d(target_, 1, GL_RGBA16F, width_, height_);
  } else {
    glTexImage2D(target_, 0, info.gl_internal_format, width_, height_, 0,
                 info.gl_format, info.gl_type, data);
  }
  glBindTexture(target_, 0);

  // The texture is deleted on its creating context, after every consumer
  // recorded at that time is done with it on the GPU.
  CHECK(!deletion_callback_);
  deletion_callback_ = [this,
                        context](std::shared_ptr<GlSyncPoint> sync_token) {
    CHECK(name_ != 0);
    // The job may run after this object is gone, so it gets a copy of the name. `this` is used
    // only during the callback itself, which the destructor calls; the captured context stays
    // alive until then.
    GLuint name_to_delete = name_;
    context->RunWithoutWaiting([name_to_delete, sync_token]() {
      if (sync_token) sync_token->WaitOnGpu();
      glDeleteTextures(1, &name_to_delete);
    });
  };
  return true;
}

GlTextureBuffer::~GlTextureBuffer() {
  if (deletion_callback_) {
    deletion_callback_(std::shared_ptr<GlSyncPoint>(std::move(consumer_syncs_)));
  }
}

void GlTextureBuffer::Updated(std::shared_ptr<GlSyncPoint> prod_token) {
  // One producer per use: a second call needs Reuse() in between.
  CHECK(!producer_sync_)
      << "Updated existing texture which had not been marked for reuse!";
  producer_sync_ = std::move(prod_token);
}

void GlTextureBuffer::DidRead(std::shared_ptr<GlSyncPoint> cons_token) {
  consumer_syncs_->Add(std::move(cons_token));
}

void GlTextureBuffer::WaitUntilComplete() {
  // Without a recorded producer there is nothing to wait for and the call returns at once.
  if (producer_sync_) producer_sync_->Wait();
}

void GlTextureBuffer::WaitOnGpu() {
  if (producer_sync_) producer_sync_->WaitOnGpu();
}

void GlTextureBuffer::WaitForConsumers() { consumer_syncs_->Wait(); }

void GlTextureBuffer::WaitForConsumersOnGpu() { consumer_syncs_->WaitOnGpu(); }

void GlTextureBuffer::Reuse() {
  // Must precede the replacement below, which forgets the readers. Waiting on the GPU keeps the
  // CPU free while the new producer's commands still follow the old reads.
  WaitForConsumersOnGpu();
  consumer_syncs_ = std::make_unique<GlMultiSyncPoint>();
  producer_sync_.reset();
}

}  // namespace ostrevin
