/*
 * Hands out textures from one pool per size and format, and gets them back through the deleter of
 * the shared_ptr given to the caller. The multi pool finds or makes the simple pool, which takes a
 * kept buffer or creates one. On release the buffer returns to its pool and surplus ones are
 * trimmed, or it is deleted if the pool is gone. The multi pool's lock is held while a simple pool
 * takes its own, so they nest in that order.
 */
#include "gpu/gl_texture_buffer_pool.h"

#include <algorithm>

namespace ostrevin {

GlTextureBufferPool::GlTextureBufferPool(int width, int height,
                                         GpuBufferFormat format,
                                         int keep_count)
    : width_(width), height_(height), format_(format), keep_count_(keep_count) {}

std::shared_ptr<GlTextureBufferPool> GlTextureBufferPool::Create(
    int width, int height, GpuBufferFormat format, int keep_count) {
  return std::shared_ptr<GlTextureBufferPool>(
      new GlTextureBufferPool(width, height, format, keep_count));
}

std::shared_ptr<GlTextureBuffer> GlTextureBufferPool::GetBuffer() {
  std::unique_ptr<GlTextureBuffer> buffer;
  bool reuse = false;
  {
    absl::MutexLock lock(&mutex_);
    if (available_buffers_.empty()) {
      buffer = GlTextureBuffer::Create(width_, height_, format_);
      // Leaves before the count is raised, so a failed creation is not counted as in use.
      if (!buffer) return nullptr;
    } else {
      buffer = std::move(available_buffers_.back());
      available_buffers_.pop_back();
      reuse = true;
    }
    ++buffers_in_use_;
  }
  // The buffer has left the list and belongs to this call alone, so the wait inside Reuse() need
  // not hold the lock.
  if (reuse) buffer->Reuse();

  // A weak reference, so buffers still in use do not keep a dropped pool alive. shared_from_this()
  // needs the pool to be owned by a shared_ptr, which Create() ensures.
  std::weak_ptr<GlTextureBufferPool> weak_pool(shared_from_this());
  return std::shared_ptr<GlTextureBuffer>(
      buffer.release(), [weak_pool](GlTextureBuffer* buf) {
        auto pool = weak_pool.lock();
        if (pool) {
          pool->Return(buf);
        } else {
          delete buf;
        }
      });
}

std::pair<int, int> GlTextureBufferPool::GetInUseAndAvailableCounts() {
  absl::MutexLock lock(&mutex_);
  return {buffers_in_use_, static_cast<int>(available_buffers_.size())};
}

void GlTextureBufferPool::Return(GlTextureBuffer* buf) {
  std::vector<std::unique_ptr<GlTextureBuffer>> trimmed;
  {
    absl::MutexLock lock(&mutex_);
    // Lowered before trimming, because the number to keep depends on it.
    --buffers_in_use_;
    available_buffers_.emplace_back(buf);
    TrimAvailable(&trimmed);
  }
  // Destroyed here, outside the lock: this queues their GL deletion.
}

void GlTextureBufferPool::TrimAvailable(
    std::vector<std::unique_ptr<GlTextureBuffer>>* trimmed) {
  // Buffers in use count towards the limit. With a keep count of 2 and three in use, the first
  // return leaves two in use and keeps 0, the second keeps 1, and the third keeps 2.
  int keep = std::max(keep_count_ - buffers_in_use_, 0);
  if (static_cast<int>(available_buffers_.size()) > keep) {
    auto trim_it = available_buffers_.begin() + keep;
    if (trimmed) {
      std::move(trim_it, available_buffers_.end(),
                std::back_inserter(*trimmed));
    }
    available_buffers_.erase(trim_it, available_buffers_.end());
  }
}

std::shared_ptr<GlTextureBufferPool> GpuBufferMultiPool::MakeSimplePool(
    const BufferSpec& spec) {
  return GlTextureBufferPool::Create(spec.width, spec.height, spec.format,
                                     kSimplePoolKeepCount);
}

std::shared_ptr<GlTextureBuffer> GpuBufferMultiPool::GetBufferFromSimplePool(
    BufferSpec /*spec*/, const std::shared_ptr<GlTextureBufferPool>& pool) {
  return pool->GetBuffer();
}

std::shared_ptr<GlTextureBuffer> GpuBufferMultiPool::GetBuffer(
    int width, int height, GpuBufferFormat format) {
  absl::MutexLock lock(&mutex_);
  BufferSpec key(width, height, format);
  auto pool_it = pools_by_spec_.find(key);
  if (pool_it == pools_by_spec_.end()) {
    if (pools_by_spec_.size() >= static_cast<size_t>(kMaxSimplePools)) {
      // Buffers of the dropped pool still in use are destroyed, not
      // returned, when released.
      pools_by_spec_.erase(spec_order_.front());
      spec_order_.pop_front();
    }
    spec_order_.push_back(key);
    pool_it = pools_by_spec_.emplace(key, MakeSimplePool(key)).first;
  } else {
    // Moves the key to the back, so the front stays the least recently used. Map and queue must
    // hold the same keys, or eviction would drop the wrong pool.
    auto order_it = std::find(spec_order_.begin(), spec_order_.end(), key);
    if (order_it != spec_order_.end()) spec_order_.erase(order_it);
    spec_order_.push_back(key);
  }
  // The pool is passed by reference into the map, which is valid because `mutex_` is still held.
  return GetBufferFromSimplePool(key, pool_it->second);
}

}  // namespace ostrevin
