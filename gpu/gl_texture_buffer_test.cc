/*
 * Checks the pixel format tables, single GL texture buffers and the two levels of pooling above
 * them. The format, wrapping and no-context tests need no display; the fixture tests make a real
 * GL context and are skipped without one. Those send their GL work through the context's Run,
 * because a buffer can be made only where a context is current, while a dropped buffer's deletion
 * is merely queued. A later Run therefore doubles as a barrier: once it returns, deletions queued
 * before it are done and glIsTexture gives a settled answer.
 */
#include <cstdlib>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gpu/gl_texture_buffer.h"
#include "gpu/gl_texture_buffer_pool.h"
#include "gpu/gpu_buffer_format.h"
#include "gtest/gtest.h"

namespace ostrevin {

// Reaches the private pool map so that tests can ask whether a spec still has a pool. Asking
// through GetBuffer would not do, since that makes an absent pool and changes which pool is the
// least recently used.
struct GpuBufferMultiPoolTestPeer {
  static bool HasPool(GpuBufferMultiPool* multi, int w, int h,
                      GpuBufferFormat f) {
    // absl::Mutex is not reentrant, so the caller must not already hold this lock.
    absl::MutexLock lock(&multi->mutex_);
    return multi->pools_by_spec_.count(BufferSpec(w, h, f)) > 0;
  }
};

namespace {

// Pins the listed formats to their GL triples. The ES 2 rows show what changes from ES 3:
// kFormatRgHalf16 goes from GL_RG16F and GL_RG to GL_LUMINANCE_ALPHA in both places while its type
// stays GL_HALF_FLOAT, and kFormatRgbaHalf64 is the same in both versions.
TEST(GpuBufferFormatTest, FormatTables) {
  struct Case {
    GpuBufferFormat format;
    GlVersion version;
    GLint internal_format;
    GLenum format_enum;
    GLenum type;
  } cases[] = {
      {kFormatBgra32, kGlVersionEs3, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
      {kFormatGray8, kGlVersionEs3, GL_LUMINANCE, GL_LUMINANCE,
       GL_UNSIGNED_BYTE},
      {kFormatRgHalf16, kGlVersionEs3, GL_RG16F, GL_RG, GL_HALF_FLOAT},
      {kFormatGrayHalf16, kGlVersionEs3, GL_R16F, GL_RED, GL_HALF_FLOAT},
      {kFormatGrayFloat32, kGlVersionEs3, GL_R32F, GL_RED, GL_FLOAT},
      {kFormatRgb24, kGlVersionEs3, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
      {kFormatRgbaHalf64, kGlVersionEs3, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
      {kFormatRgbaFloat128, kGlVersionEs3, GL_RGBA, GL_RGBA, GL_FLOAT},
      {kFormatBgra32, kGlVersionEs2, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
      {kFormatRgHalf16, kGlVersionEs2, GL_LUMINANCE_ALPHA,
       GL_LUMINANCE_ALPHA, GL_HALF_FLOAT},
      {kFormatGrayHalf16, kGlVersionEs2, GL_LUMINANCE, GL_LUMINANCE,
       GL_HALF_FLOAT},
      {kFormatGrayFloat32, kGlVersionEs2, GL_LUMINANCE, GL_LUMINANCE,
       GL_FLOAT},
      {kFormatRgbaHalf64, kGlVersionEs2, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
  };
  for (const Case& c : cases) {
    const GlTextureInfo& info =
        GlTextureInfoForGpuBufferFormat(c.format, 0, c.version);
    EXPECT_EQ(info.gl_internal_format, c.internal_format) << c.format;
    EXPECT_EQ(info.gl_format, c.format_enum) << c.format;
    EXPECT_EQ(info.gl_type, c.type) << c.format;
    EXPECT_EQ(info.size_divisor, 1);
  }
  // Comparing addresses shows that the overload without a version returns the very same ES 3
  // entry, not an equal copy.
  EXPECT_EQ(&GlTextureInfoForGpuBufferFormat(kFormatGray8, 0),
            &GlTextureInfoForGpuBufferFormat(kFormatGray8, 0, kGlVersionEs3));
  // The codes carry their first character in the highest byte: 'B' is 0x42 and the last character,
  // 'A', is 0x41.
  EXPECT_EQ(kFormatBgra32, 0x42475241u);
  EXPECT_EQ(kFormatYuv420Video, 0x34323076u);
}

// EXPECT_DEATH runs its statement in a child process, so a failed CHECK ends the child while the
// test goes on to match the message.
TEST(GpuBufferFormatDeathTest, FormatsAndPlanesOutsideTheTables) {
  // This format has an image format mapping but no GL table entry, so the lookup stops before the
  // plane number is looked at.
  EXPECT_DEATH(GlTextureInfoForGpuBufferFormat(kFormatYuv420Full, 0),
               "unsupported format");
  EXPECT_DEATH(GlTextureInfoForGpuBufferFormat(kFormatUnknown, 0),
               "unsupported format");
  // With one plane, 0 is the sole valid index: 1 fails the upper bound and -1 the lower one, with
  // the same message.
  EXPECT_DEATH(GlTextureInfoForGpuBufferFormat(kFormatGray8, 1),
               "invalid plane number");
  EXPECT_DEATH(GlTextureInfoForGpuBufferFormat(kFormatGray8, -1),
               "invalid plane number");
}

// The two directions are checked apart because they are not inverses: kFormatYuv420Video maps to
// YCBCR420P, which maps back to kFormatYuv420Full. Formats without a counterpart give the unknown
// value instead of stopping the process.
TEST(GpuBufferFormatTest, ImageFormatMappings) {
  struct Case {
    GpuBufferFormat gpu;
    ImageFormat::Format image;
  } to_image[] = {
      {kFormatBgra32, ImageFormat::SRGBA},
      {kFormatGray8, ImageFormat::GRAY8},
      {kFormatRgb24, ImageFormat::SRGB},
      {kFormatGrayFloat32, ImageFormat::VEC32F1},
      {kFormatYuv420Full, ImageFormat::YCBCR420P},
      {kFormatYuv420Video, ImageFormat::YCBCR420P},
      {kFormatUnknown, ImageFormat::UNKNOWN},
      {kFormatRgHalf16, ImageFormat::UNKNOWN},
      {kFormatGrayHalf16, ImageFormat::UNKNOWN},
      {kFormatRgbaHalf64, ImageFormat::UNKNOWN},
      {kFormatRgbaFloat128, ImageFormat::UNKNOWN},
  };
  for (const Case& c : to_image) {
    EXPECT_EQ(ImageFormatForGpuBufferFormat(c.gpu), c.image) << c.gpu;
  }
  Case to_gpu[] = {
      {kFormatRgb24, ImageFormat::SRGB},
      {kFormatBgra32, ImageFormat::SRGBA},
      {kFormatGray8, ImageFormat::GRAY8},
      {kFormatYuv420Full, ImageFormat::YCBCR420P},
      {kFormatGrayFloat32, ImageFormat::VEC32F1},
      {kFormatUnknown, ImageFormat::GRAY16},
      {kFormatUnknown, ImageFormat::SBGRA},
      {kFormatUnknown, ImageFormat::UNKNOWN},
  };
  for (const Case& c : to_gpu) {
    EXPECT_EQ(GpuBufferFormatForImageFormat(c.image), c.gpu) << c.image;
  }
}

TEST(GlTextureBufferTest, WrappedBufferCallsItsCallbackOnce) {
  int calls = 0;
  std::shared_ptr<GlSyncPoint> received;
  {
    // The test makes no GL context; 7 is a plain number that the wrapper hands back from name().
    auto buffer = GlTextureBuffer::Wrap(
        GL_TEXTURE_2D, 7, 4, 3, kFormatGray8,
        [&](std::shared_ptr<GlSyncPoint> sync) {
          ++calls;
          received = std::move(sync);
        });
    EXPECT_EQ(buffer->name(), 7u);
    EXPECT_EQ(buffer->width(), 4);
    EXPECT_EQ(buffer->format(), kFormatGray8);
    buffer->WaitForConsumers();  // no consumers: returns at once
  }
  EXPECT_EQ(calls, 1);
  // The callback gets a sync point object, not null, even though the buffer had no consumers; with
  // nothing to wait for, it is already ready.
  ASSERT_NE(received, nullptr);
  EXPECT_TRUE(received->IsReady());
  // An empty callback releases nothing.
  GlTextureBuffer::Wrap(GL_TEXTURE_2D, 8, 1, 1, kFormatGray8, nullptr).reset();
}

// Create returns null when no context is current. The pool object itself can still be made, but
// its GetBuffer returns null, and the failed attempt must not be counted as a buffer in use.
TEST(GlTextureBufferTest, NothingIsMadeWithoutACurrentContext) {
  EXPECT_EQ(GlTextureBuffer::Create(4, 4, kFormatBgra32), nullptr);
  auto pool = GlTextureBufferPool::Create(4, 4, kFormatBgra32, 2);
  EXPECT_EQ(pool->GetBuffer(), nullptr);
  EXPECT_EQ(pool->GetInUseAndAvailableCounts(), std::make_pair(0, 0));
}

// Gives a test its own GL context and thread; test bodies reach that thread through Run.
class GlTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // Skipping returns from SetUp here, which leaves context_ null.
    if (display == nullptr || *display == '\0') {
      GTEST_SKIP() << "no display: run under a virtual X server";
    }
    auto context = GlContext::Create(nullptr, true);
    ASSERT_TRUE(context.ok()) << context.status();
    context_ = *context;
  }
  // Work queued without waiting (a dropped buffer's deletion) holds the
  // context and reads the GL table: it is done before the next test may
  // replace that table.
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, hence the null check.
    if (context_) context_->Run([] {});
  }
  // Run returns after the job is done, so the result can be captured by reference. Texture names
  // mean something only to a current context, so the query has to run there.
  bool IsTexture(GLuint name) {
    bool result = false;
    context_->Run([&] { result = glIsTexture(name); });
    return result;
  }
  std::shared_ptr<GlContext> context_;
};

TEST_F(GlTextureTest, CreatedTextureHoldsItsDataAndIsDeletedAfterReaders) {
  std::unique_ptr<GlTextureBuffer> buffer;
  // Two pixels of 4 bytes make an 8-byte row, a multiple of GL's default row alignment of 4, so
  // all 16 bytes travel both ways without padding.
  const uint8_t pixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8,
                                     9, 10, 11, 12, 13, 14, 15, 16};
  context_->Run([&] {
    buffer = GlTextureBuffer::Create(2, 2, kFormatBgra32, pixels);
  });
  ASSERT_NE(buffer, nullptr);
  const GLuint name = buffer->name();
  EXPECT_TRUE(IsTexture(name));
  // Read the texture back through a frame buffer.
  std::vector<uint8_t> read(16);
  // OpenGL ES has no glGetTexImage, hence the detour. The first row uploaded is also the first row
  // read, so the bytes must match in order.
  context_->Run([&] {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                           GL_TEXTURE_2D, name, 0);
    glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
  });
  EXPECT_EQ(read, std::vector<uint8_t>(pixels, pixels + 16));

  // The order matters: a producer token through Updated, a reader token through DidRead, then
  // Reuse before the buffer is given its next producer token.
  buffer->Updated(context_->CreateSyncToken());
  buffer->WaitUntilComplete();
  buffer->DidRead(context_->CreateSyncToken());
  buffer->Reuse();
  buffer->WaitForConsumers();
  buffer->Updated(context_->CreateSyncToken());  // allowed after Reuse
  buffer->DidRead(context_->CreateSyncToken());
  // Dropped outside the GL thread with a read still recorded; the check below runs as a later job,
  // behind the deletion.
  buffer.reset();
  EXPECT_FALSE(IsTexture(name));
}

TEST_F(GlTextureTest, HalfFloatRgbaUsesImmutableStorageWhenAvailable) {
  // One pass keeps the platform's table entry for glTexStorage2D and the other sets it to null, so
  // both ways of allocating storage are taken.
  for (bool has_storage : {true, false}) {
    GlApi api = PlatformGlApi();
    if (!has_storage) api.gl_tex_storage_2d = nullptr;
    ScopedGlApiForTest scoped(api);
    context_->Run([&] {
      auto buffer = GlTextureBuffer::Create(2, 2, kFormatRgbaHalf64);
      ASSERT_NE(buffer, nullptr);
      glBindTexture(GL_TEXTURE_2D, buffer->name());
      // -1 is neither expected answer, so a query that writes nothing fails in both passes.
      GLint immutable = -1;
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT,
                          &immutable);
      glBindTexture(GL_TEXTURE_2D, 0);
      EXPECT_EQ(immutable, has_storage ? 1 : 0);
    });
    // The buffer's deletion was queued without waiting and reads the table
    // too: the GL thread must be done with it before the table is restored.
    context_->Run([] {});
  }
}

TEST_F(GlTextureTest, PoolKeepsTwoAndDropsBuffersOfAGonePool) {
  GLuint name = 0;
  context_->Run([&] {
    // The 2 says how many buffers are worth keeping; it does not cap those handed out, as the
    // count of (3, 0) below shows.
    auto pool = GlTextureBufferPool::Create(8, 8, kFormatGray8, 2);
    auto first = pool->GetBuffer();
    EXPECT_EQ(pool->GetInUseAndAvailableCounts(), std::make_pair(1, 0));
    first.reset();
    EXPECT_EQ(pool->GetInUseAndAvailableCounts(), std::make_pair(0, 1));

    std::vector<std::shared_ptr<GlTextureBuffer>> held;
    for (int i = 0; i < 3; ++i) held.push_back(pool->GetBuffer());
    EXPECT_EQ(pool->GetInUseAndAvailableCounts(), std::make_pair(3, 0));
    held[0].reset();  // two still in use: kept none
    EXPECT_EQ(pool->GetInUseAndAvailableCounts(), std::make_pair(2, 0));
    // Now releases are kept: one in use plus one kept makes two, then none in use and two kept.
    held[1].reset();
    held[2].reset();
    EXPECT_EQ(pool->GetInUseAndAvailableCounts(), std::make_pair(0, 2));

    // A reused buffer keeps its texture.
    std::shared_ptr<GlTextureBuffer> again = pool->GetBuffer();
    // Copied out for the check after the job, when the buffer itself is gone.
    name = again->name();
    EXPECT_TRUE(glIsTexture(name));
    pool.reset();
    again.reset();  // the pool is gone: destroyed, not returned
  });
  // Deletions queued by the released buffers have run by now.
  EXPECT_FALSE(IsTexture(name));
}

TEST_F(GlTextureTest, MultiPoolDropsTheLeastRecentlyUsedPool) {
  GpuBufferMultiPool multi;
  GLuint first_name = 0;
  context_->Run([&] {
    // Held across the evictions below, so that a buffer in use is seen to outlive its pool.
    auto first = multi.GetBuffer(1, 1, kFormatBgra32);
    ASSERT_NE(first, nullptr);
    first_name = first->name();
    // The returned buffers are temporaries, released at once; what counts is that specs 1 to 20
    // now have a pool.
    for (int i = 2; i <= 20; ++i) multi.GetBuffer(i, 1, kFormatBgra32);
    // Touch spec 2, so spec 1 stays the least recently used.
    multi.GetBuffer(2, 1, kFormatBgra32);
    EXPECT_TRUE(GpuBufferMultiPoolTestPeer::HasPool(&multi, 1, 1,
                                                    kFormatBgra32));
    // From oldest use to newest the specs are 1, 3 to 20, 2, so making the pool for 21 drops 1.
    multi.GetBuffer(21, 1, kFormatBgra32);  // the 21st spec
    EXPECT_FALSE(GpuBufferMultiPoolTestPeer::HasPool(&multi, 1, 1,
                                                     kFormatBgra32));
    // Without the touch above, 2 would be the next to go; instead the order is 3 to 20, 2, 21.
    EXPECT_TRUE(GpuBufferMultiPoolTestPeer::HasPool(&multi, 2, 1,
                                                    kFormatBgra32));
    // Spec 3 is now the least recently used.
    multi.GetBuffer(22, 1, kFormatBgra32);
    EXPECT_FALSE(GpuBufferMultiPoolTestPeer::HasPool(&multi, 3, 1,
                                                     kFormatBgra32));
    EXPECT_TRUE(GpuBufferMultiPoolTestPeer::HasPool(&multi, 2, 1,
                                                    kFormatBgra32));
    // The buffer in use outlives its pool; released, it is destroyed.
    EXPECT_TRUE(glIsTexture(first_name));
    first.reset();
    // Asking again for spec 1 makes a new pool.
    auto renewed = multi.GetBuffer(1, 1, kFormatBgra32);
    ASSERT_NE(renewed, nullptr);
    EXPECT_TRUE(GpuBufferMultiPoolTestPeer::HasPool(&multi, 1, 1,
                                                    kFormatBgra32));
  });
  // Zero if the job stopped at its first assertion, and glIsTexture(0) is false, so that failure
  // is not reported twice.
  EXPECT_FALSE(IsTexture(first_name));
}

}  // namespace
}  // namespace ostrevin
