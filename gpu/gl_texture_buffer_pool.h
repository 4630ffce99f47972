// Recycling of GL textures: a simple pool per (width, height, format) that
// keeps returned buffers for reuse, and a multi pool that keeps at most
// kMaxSimplePools simple pools, dropping the least recently used.

#ifndef GPU_GL_TEXTURE_BUFFER_POOL_H_
#define GPU_GL_TEXTURE_BUFFER_POOL_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "gpu/gl_texture_buffer.h"

namespace ostrevin {

struct BufferSpec {
  BufferSpec(int w, int h, GpuBufferFormat f) : width(w), height(h), format(f) {}
  int width;
  int height;
  GpuBufferFormat format;
};

inline bool operator==(const BufferSpec& lhs, const BufferSpec& rhs) {
  return lhs.width == rhs.width && lhs.height == rhs.height &&
         lhs.format == rhs.format;
}
inline bool operator!=(const BufferSpec& lhs, const BufferSpec& rhs) {
  return !(lhs == rhs);
}

struct BufferSpecHash {
  static uint32_t RotateLeft32(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
  }
  std::size_t operator()(const BufferSpec& spec) const {
    return RotateLeft32(static_cast<uint32_t>(spec.height), 16) ^
           static_cast<uint32_t>(spec.width) ^
           RotateLeft32(static_cast<uint32_t>(spec.format), 8);
  }
};

class GlTextureBufferPool
    : public std::enable_shared_from_this<GlTextureBufferPool> {
 public:
  static std::shared_ptr<GlTextureBufferPool> Create(int width, int height,
                                                     GpuBufferFormat format,
                                                     int keep_count);

  // A buffer of the pool's spec that goes back to the pool when released
  // (while the pool exists); null when no texture can be made (needs a
  // current GL context).
  std::shared_ptr<GlTextureBuffer> GetBuffer();

  int width() const { return width_; }
  int height() const { return height_; }
  GpuBufferFormat format() const { return format_; }

  // (buffers in use, buffers available).
  std::pair<int, int> GetInUseAndAvailableCounts();

 private:
  GlTextureBufferPool(int width, int height, GpuBufferFormat format,
                      int keep_count);
  void Return(GlTextureBuffer* buf);
  void TrimAvailable(std::vector<std::unique_ptr<GlTextureBuffer>>* trimmed)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  const int width_;
  const int height_;
  const GpuBufferFormat format_;
  const int keep_count_;
  absl::Mutex mutex_;
  int buffers_in_use_ ABSL_GUARDED_BY(mutex_) = 0;
  std::vector<std::unique_ptr<GlTextureBuffer>> available_buffers_
      ABSL_GUARDED_BY(mutex_);
};

class GpuBufferMultiPool {
 public:
  static constexpr int kMaxSimplePools = 20;
  static constexpr int kSimplePoolKeepCount = 2;

  GpuBufferMultiPool() = default;
  GpuBufferMultiPool(const GpuBufferMultiPool&) = delete;
  GpuBufferMultiPool& operator=(const GpuBufferMultiPool&) = delete;

  std::shared_ptr<GlTextureBuffer> GetBuffer(int width, int height,
                                             GpuBufferFormat format);

 private:
  friend struct GpuBufferMultiPoolTestPeer;

  static std::shared_ptr<GlTextureBufferPool> MakeSimplePool(
      const BufferSpec& spec);
  std::shared_ptr<GlTextureBuffer> GetBufferFromSimplePool(
      BufferSpec spec, const std::shared_ptr<GlTextureBufferPool>& pool);

  absl::Mutex mutex_;
  std::unordered_map<BufferSpec, std::shared_ptr<GlTextureBufferPool>,
                     BufferSpecHash>
      pools_by_spec_ ABSL_GUARDED_BY(mutex_);
  std::deque<BufferSpec> spec_order_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace ostrevin

#endif  // GPU_GL_TEXTURE_BUFFER_POOL_H_
