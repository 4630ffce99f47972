// The calling convention shared by the image kernels, exercised through the
// grey kernels: check order and codes, bounds queries, the argument-array
// entry point and the metadata records.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/logging_testing.h"
#include "frame_buffer/image_kernels.h"
#include "frame_buffer/test_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace brambeth_vision::image {
namespace {

using ::testing::HasSubstr;
using testing::ErrorCapture;
using testing::Image;

constexpr uint8_t kSentinel = 0xAB;

// One call that must be refused. Each case runs on its own pair of images, so its lambda may
// damage the descriptors before calling the kernel.
struct BadCall {
  const char* what;
  // Arranges the arguments and calls one kernel: src is 4 x 4, dst 4 x 4
  // filled with the sentinel.
  std::function<int(Image& src, Image& dst)> call;
  int code;
  const char* message;  // expected in the reported message
};

int Rotate(Image& src, Image& dst, int angle = 0) {
  return gray_rotate_halide(src.buf(), angle, dst.buf());
}
int Resize(Image& src, Image& dst, float sx = 1.0f, float sy = 1.0f) {
  return gray_resize_halide(src.buf(), sx, sy, dst.buf());
}
int Flip(Image& src, Image& dst) { return gray_flip_halide(src.buf(), false, dst.buf()); }

const halide_type_t kUInt16(halide_type_uint, 16, 1);
// NaN is false in any ordered comparison with a bound, so a check phrased as "value below 0" would
// let it through. The cases expect -9, the same code as for a negative scale.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Many cases carry two faults at once. The code and message then tell which check ran first, so
// the table fixes the order of the checks as well as their codes.
TEST(KernelCheckerTest, ReportsFirstFailedCheckWithItsCode) {
  const std::vector<BadCall> cases = {
      {"null output", [](Image& s, Image&) { return gray_rotate_halide(s.buf(), 0, nullptr); },
       -12, "dst_y"},
      {"null input before null output",
       [](Image&, Image&) { return gray_flip_halide(nullptr, false, nullptr); }, -12, "src_y"},
      {"wrong input type",
       [](Image& s, Image& d) { s.buf()->type = kUInt16; return Rotate(s, d); }, -3,
       "Input buffer src_y"},
      {"output type before input type",
       [](Image& s, Image& d) {
         // Both buffers have the wrong type, and the message must name the destination. Null
         // checks go the other way: the case above with two null buffers reports src_y.
         s.buf()->type = kUInt16;
         d.buf()->type = kUInt16;
         return Rotate(s, d);
       },
       -3, "Output buffer dst_y"},
      {"type before dimensions",
       [](Image& s, Image& d) {
         // A dimension count of 1 gives -43 when it is the sole fault, as a later case shows; -3
         // here means the type was looked at first.
         s.buf()->dimensions = 1;
         s.buf()->type = kUInt16;
         return Rotate(s, d);
       },
       -3, "Input buffer src_y"},
      {"whole output checked before the input",
       [](Image& s, Image& d) {
         // The output has a wrong count (-43) and the input a wrong type (-3). Getting -43 shows
         // that the output's type and count are both checked before the input is looked at.
         d.buf()->dimensions = 3;
         s.buf()->type = kUInt16;
         return Rotate(s, d);
       },
       -43, "Output buffer dst_y"},
      {"wrong dimension count",
       [](Image& s, Image& d) { s.buf()->dimensions = 1; return Resize(s, d); }, -43,
       "Input buffer src_y"},
      {"output min 1 fails the region before any constraint",
       [](Image& s, Image& d) {
         // Columns 1 to 4 no longer begin at 0. The stride of 2 would earn -8 as a broken
         // constraint, so -4 shows that the region comparison comes first.
         d.buf()->dim[0].min = 1;
         d.buf()->dim[0].stride = 2;
         return Flip(s, d);
       },
       -4, "Output buffer dst_y"},
      {"input too small for the rotation",
       [](Image& s, Image& d) { s.buf()->dim[1].extent = 3; return Rotate(s, d); }, -4,
       "Input buffer src_y"},
      {"empty source of a resize",
       [](Image& s, Image& d) { s.buf()->dim[0].extent = 0; return Resize(s, d, 0.0f); }, -4,
       "Input buffer src_y"},
      {"negative extent",
       [](Image& s, Image& d) {
         d.buf()->dim[1].extent = -1;
         return Rotate(s, d);
       },
       -28, "dst_y"},
      {"flip output wider than input",
       [](Image& s, Image& d) { s.buf()->dim[0].extent = 3; return Flip(s, d); }, -8,
       "dst_y.extent.0 (4) == src_y.extent.0 (3)"},
      {"output stride",
       [](Image& s, Image& d) {
         // Two pixels at stride 2 touch bytes 0 and 2 of a 4-byte row, and the smaller extent
         // still lies within the source. Region checks therefore pass and the stride constraint is
         // what fails.
         d.buf()->dim[0].stride = 2;
         d.buf()->dim[0].extent = 2;
         return Rotate(s, d);
       },
       -8, "dst_y.stride.0 (2) == 1 (1)"},
      {"input min",
       [](Image& s, Image& d) {
         // Rows -1 to 2 still contain the rows that two output rows need at scale 1, so the region
         // check passes and the rule that min is 0 is what fails.
         s.buf()->dim[1].min = -1;
         d.buf()->dim[1].extent = 2;
         return Resize(s, d);
       },
       -8, "src_y.min.1 (-1) == 0 (0)"},
      {"input min above 0 fails the region",
       [](Image& s, Image& d) {
         // The source now spans rows 1 to 4 and lacks row 0, which output row 0 reads, so the
         // region check fails before the min constraint is reached.
         s.buf()->dim[1].min = 1;
         return Resize(s, d);
       },
       -4, "Input buffer src_y"},
      {"allocation too large",
       [](Image& s, Image& d) { s.buf()->dim[1].stride = 1 << 30; return Resize(s, d, 0, 0); },
       -5, "src_y"},
      {"extents too large",
       [](Image& s, Image& d) {
         // 65536 x 65536 is 2^32 elements, beyond a signed 32-bit count. A row stride of 0 keeps
         // the byte span of the rows at 0, so the allocation check that gives -5 does not fire
         // first.
         s.buf()->dim[0].extent = 1 << 16;
         s.buf()->dim[1].extent = 1 << 16;
         s.buf()->dim[1].stride = 0;
         return Resize(s, d, 0, 0);
       },
       -6, "src_y"},
      {"device dirty",
       [](Image& s, Image& d) { s.buf()->set_device_dirty(); return Rotate(s, d); }, -44,
       "src_y"},
      {"null host with a device handle",
       [](Image& s, Image& d) {
         // A null host with no device handle would mean a bounds query. The handle makes it a real
         // buffer without host memory, which is an error.
         d.buf()->host = nullptr;
         d.buf()->device = 1;
         return Rotate(s, d);
       },
       -34, "dst_y"},
      {"scale too large", [](Image& s, Image& d) { return Resize(s, d, 1024.5f, 1.0f); }, -10,
       "scale_x"},
      {"negative scale", [](Image& s, Image& d) { return Resize(s, d, 1.0f, -0.5f); }, -9,
       "scale_y"},
      {"NaN scale", [](Image& s, Image& d) { return Resize(s, d, kNaN, 1.0f); }, -9, "scale_x"},
      {"scale_y reported before scale_x",
       [](Image& s, Image& d) { return Resize(s, d, 2000.0f, kNaN); }, -9, "scale_y"},
      {"constraints before sizes and scales",
       [](Image& s, Image& d) {
         // Three kinds of fault at once: stride 2 breaks a constraint (-8), 4 rows set 2^30 bytes
         // apart span 2^32 bytes (-5), and both scales are NaN (-9). The constraint must win.
         s.buf()->dim[0].stride = 2;
         s.buf()->dim[1].stride = 1 << 30;
         return Resize(s, d, kNaN, kNaN);
       },
       -8, "src_y.stride.0"},
  };
  for (const BadCall& c : cases) {
    SCOPED_TRACE(c.what);
    // New images for each case: the lambdas leave descriptors changed, and a reused one would
    // carry its fault into the next case.
    Image src(4, 4);
    Image dst(4, 4, 0, 0, kSentinel);
    ErrorCapture errors;
    EXPECT_EQ(c.call(src, dst), c.code);
    // One report even for cases with several faults, because a kernel stops at its first failed
    // check.
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_THAT(errors.last(), HasSubstr(c.message));
    EXPECT_EQ(dst.pixels, std::vector<uint8_t>(16, kSentinel)) << "output written";
  }
}

// Extents at the ends of the 32-bit range must be refused, not wrap while
// the touched regions are computed (an undefined-behaviour sanitizer build
// stops on such arithmetic).
TEST(KernelCheckerTest, ExtremeExtentsAreRefused) {
  ErrorCapture errors;
  // The lowest 32-bit value cannot be negated or lowered by 1 without overflow; -1 is the mildest
  // negative extent.
  for (const int32_t extent : {std::numeric_limits<int32_t>::min(), -1}) {
    SCOPED_TRACE(extent);
    Image src(8, 8), dst(4, 4);
    Image rgb(8, 8, 3), rgb_dst(4, 4, 3), rgb16(16, 4, 3);
    Image y(8, 8), uv(4, 4, 2), y_dst(4, 4), uv_dst(2, 2, 2);
    // The lambdas capture the images by reference, so each call sees the extent written just
    // before it.
    const struct {
      halide_dimension_t* dim;
      std::function<int()> call;
    } cases[] = {
        {&dst.buf()->dim[0], [&] { return gray_resize_halide(src.buf(), 2, 2, dst.buf()); }},
        {&dst.buf()->dim[1], [&] { return gray_rotate_halide(src.buf(), 90, dst.buf()); }},
        {&src.buf()->dim[0], [&] { return gray_flip_halide(src.buf(), true, dst.buf()); }},
        {&rgb.buf()->dim[2], [&] { return rgb_flip_halide(rgb.buf(), false, rgb_dst.buf()); }},
        {&rgb_dst.buf()->dim[2],
         [&] { return rgb_rotate_halide(rgb.buf(), 180, rgb_dst.buf()); }},
        {&rgb_dst.buf()->dim[2],
         [&] { return rgb_resize_halide(rgb.buf(), 2, 2, rgb_dst.buf()); }},
        {&y_dst.buf()->dim[0],
         [&] { return yuv_resize_halide(y.buf(), uv.buf(), 2, 2, y_dst.buf(), uv_dst.buf()); }},
        {&y_dst.buf()->dim[1],
         [&] { return yuv_rotate_halide(y.buf(), uv.buf(), 0, y_dst.buf(), uv_dst.buf()); }},
        {&y.buf()->dim[0],
         [&] { return yuv_flip_halide(y.buf(), uv.buf(), false, y_dst.buf(), uv_dst.buf()); }},
        {&y_dst.buf()->dim[0], [&] { return rgb_gray_halide(rgb.buf(), y_dst.buf()); }},
        {&y_dst.buf()->dim[1],
         [&] { return rgb_yuv_halide(rgb.buf(), y_dst.buf(), uv_dst.buf()); }},
        {&rgb16.buf()->dim[2],
         [&] { return yuv_rgb_halide(y.buf(), uv.buf(), false, rgb16.buf()); }},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
      const int32_t saved = cases[i].dim->extent;
      cases[i].dim->extent = extent;
      EXPECT_LT(cases[i].call(), 0) << "case " << i;
      // Descriptors are shared between cases, so a damaged extent left behind would make later
      // calls fail for the wrong reason.
      cases[i].dim->extent = saved;
    }
  }
}

// With no ErrorCapture in place the report takes the default route into the log, and the call
// still returns its code to the caller.
TEST(KernelCheckerTest, FailuresGoToThePlatformLogAndReturn) {
  base::testing::ScopedLogCapture log;
  Image src(4, 4);
  EXPECT_EQ(gray_rotate_halide(src.buf(), 0, nullptr), -12);
  const std::vector<base::LogRecord> records = log.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].tag, "halide");
  EXPECT_EQ(records[0].priority, base::LogPriority::kError);
  EXPECT_EQ(records[0].message, "Error: Buffer argument dst_y is NULL");
}

// Both ends belong to the range. At 1024, output column 3 maps near source column 3072 of a 4-wide
// image and the call still succeeds, so the needed region is held within the source.
TEST(KernelCheckerTest, AcceptsScaleRangeLimits) {
  for (float scale : {0.0f, 1024.0f}) {
    Image src(4, 4);
    Image dst(4, 4);
    EXPECT_EQ(Resize(src, dst, scale, scale), 0) << scale;
  }
}

void ExpectShape(const halide_buffer_t* b, std::vector<halide_dimension_t> dims) {
  EXPECT_EQ(b->host, nullptr);
  EXPECT_EQ(b->type.as_u32(), 0x00010801u);
  // An ASSERT, because the loop indexes dim up to the expected count; it leaves this helper but
  // not the calling test.
  ASSERT_EQ(b->dimensions, static_cast<int>(dims.size()));
  for (size_t d = 0; d < dims.size(); ++d) {
    EXPECT_EQ(b->dim[d].min, dims[d].min) << "dim " << d;
    EXPECT_EQ(b->dim[d].extent, dims[d].extent) << "dim " << d;
    EXPECT_EQ(b->dim[d].stride, dims[d].stride) << "dim " << d;
  }
}

// A descriptor with no pixels and the given extents, to be queried.
Image Query(int width, int height) {
  Image image(width, height);
  image.buf()->host = nullptr;
  // No dense image of the tested sizes has these strides, and the flags are non-zero, so correct
  // values afterwards must have been written by the query.
  image.buf()->dim[0].stride = 7;
  image.buf()->dim[1].stride = 9;
  image.buf()->flags = 1;
  return image;
}

TEST(KernelCheckerTest, BoundsQueriesFillInTheNeededShape) {
  {  // Rotation by 90 of 3 x 2 into 2 x 3.
    Image src = Query(3, 2);
    Image dst = Query(2, 3);
    EXPECT_EQ(Rotate(src, dst, 90), 0);
    ExpectShape(dst.buf(), {{0, 2, 1}, {0, 3, 2}});
    ExpectShape(src.buf(), {{0, 3, 1}, {0, 2, 3}});
    EXPECT_EQ(src.buf()->flags, 0u);
  }
  {  // Halving 8 x 4 into 4 x 2 reads every source column and row.
    Image src = Query(8, 4);
    Image dst = Query(4, 2);
    EXPECT_EQ(Resize(src, dst, 2.0f, 2.0f), 0);
    ExpectShape(dst.buf(), {{0, 4, 1}, {0, 2, 4}});
    ExpectShape(src.buf(), {{0, 8, 1}, {0, 4, 8}});
  }
  {  // A flip output takes the input's extents.
    Image src(5, 3);
    // One null host is enough to make the call a query. The 1 x 1 request is replaced by 5 x 3,
    // whereas the rotate and resize queries above keep the output extents they were given.
    Image dst = Query(1, 1);
    EXPECT_EQ(Flip(src, dst), 0);
    ExpectShape(dst.buf(), {{0, 5, 1}, {0, 3, 5}});
  }
}

TEST(KernelCheckerTest, BoundsQueryTouchesNoPixels) {
  Image src = Query(4, 4);
  Image dst(4, 4, 0, 0, kSentinel);
  EXPECT_EQ(Rotate(src, dst, 180), 0);
  EXPECT_EQ(dst.pixels, std::vector<uint8_t>(16, kSentinel));
  ExpectShape(src.buf(), {{0, 4, 1}, {0, 4, 4}});
}

TEST(KernelCheckerTest, QueryWhoseRegionStartsBeforeZeroFails) {
  // Any angle but the four reads the union of their regions; a 2 x 2
  // source queried for a 3 x 3 output would have to start at -1.
  Image src = Query(2, 2);
  // At 180, output column 2 reads source column 2 - 1 - 2 = -1. The query cannot ask for a source
  // that starts there, since min has to be 0, hence -7.
  Image dst = Query(3, 3);
  ErrorCapture errors;
  EXPECT_EQ(Rotate(src, dst, 45), -7);
  EXPECT_THAT(errors.last(), HasSubstr("src_y"));
}

TEST(KernelCheckerTest, ArgvFormMatchesPlainCall) {
  Image src(7, 5);
  testing::FillPattern(&src.pixels);
  {
    Image plain(4, 3);
    Image argv(4, 3);
    float sx = 1.75f, sy = 1.6f;
    // One pointer per argument in the order of the plain call: buffers as they are, scalars by
    // address.
    void* args[] = {src.buf(), &sx, &sy, argv.buf()};
    EXPECT_EQ(gray_resize_halide(src.buf(), sx, sy, plain.buf()), 0);
    EXPECT_EQ(gray_resize_halide_argv(args), 0);
    EXPECT_EQ(argv.pixels, plain.pixels);
  }
  {
    Image plain(5, 7);
    Image argv(5, 7);
    int angle = 270;
    void* args[] = {src.buf(), &angle, argv.buf()};
    EXPECT_EQ(gray_rotate_halide(src.buf(), angle, plain.buf()), 0);
    EXPECT_EQ(gray_rotate_halide_argv(args), 0);
    EXPECT_EQ(argv.pixels, plain.pixels);
  }
  {
    Image plain(7, 5);
    Image argv(7, 5);
    bool vertical = true;
    void* args[] = {src.buf(), &vertical, argv.buf()};
    EXPECT_EQ(gray_flip_halide(src.buf(), vertical, plain.buf()), 0);
    EXPECT_EQ(gray_flip_halide_argv(args), 0);
    EXPECT_EQ(argv.pixels, plain.pixels);
  }
  {  // Failures are the same too, and a missing scalar is refused.
    Image small(2, 2);
    float bad = -1.0f, one = 1.0f;
    void* args[] = {src.buf(), &bad, &one, small.buf()};
    ErrorCapture errors;
    EXPECT_EQ(gray_resize_halide_argv(args), -9);
    args[1] = nullptr;
    EXPECT_LT(gray_resize_halide_argv(args), 0);
    EXPECT_LT(gray_resize_halide_argv(nullptr), 0);
  }
}

TEST(KernelCheckerTest, MetadataDescribesArguments) {
  const halide_filter_metadata_t* md = gray_resize_halide_metadata();
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(md, gray_resize_halide_metadata());
  EXPECT_EQ(md->version, 1);
  EXPECT_STREQ(md->name, "gray_resize_halide");
  EXPECT_STREQ(md->target, "x86-32-quorlin-c_plus_plus_name_mangling-no_runtime");
  ASSERT_EQ(md->num_arguments, 4);
  const halide_filter_argument_t* a = md->arguments;

  EXPECT_STREQ(a[0].name, "src_y");
  EXPECT_EQ(a[0].kind, halide_argument_kind_input_buffer);
  EXPECT_EQ(a[0].dimensions, 2);
  EXPECT_EQ(a[0].type.as_u32(), 0x00010801u);
  ASSERT_NE(a[0].buffer_estimates, nullptr);
  // Estimates come as a min and an extent per dimension: entries 0 and 2 point to 0, while entries
  // 1 and 3 are null because no extent is suggested.
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(a[0].buffer_estimates[2 * i], nullptr);
    EXPECT_EQ(*a[0].buffer_estimates[2 * i], 0);
    EXPECT_EQ(a[0].buffer_estimates[2 * i + 1], nullptr);
  }

  for (int i : {1, 2}) {
    EXPECT_EQ(a[i].kind, halide_argument_kind_input_scalar);
    EXPECT_EQ(a[i].dimensions, 0);
    EXPECT_EQ(a[i].type, halide_type_t(halide_type_float, 32));
    ASSERT_NE(a[i].scalar_def, nullptr);
    EXPECT_EQ(a[i].scalar_def->u.f32, 1.0f);
    // These limits match the range the kernel enforces: 1024 passes and 1024.5 is refused.
    EXPECT_EQ(a[i].scalar_min->u.f32, 0.0f);
    EXPECT_EQ(a[i].scalar_max->u.f32, 1024.0f);
  }
  EXPECT_STREQ(a[1].name, "scale_x");
  EXPECT_STREQ(a[2].name, "scale_y");
  EXPECT_STREQ(a[3].name, "dst_y");
  EXPECT_EQ(a[3].kind, halide_argument_kind_output_buffer);

  const halide_filter_argument_t* r = gray_rotate_halide_metadata()->arguments;
  EXPECT_STREQ(r[1].name, "rotation_angle");
  EXPECT_EQ(r[1].type, halide_type_t(halide_type_int, 32));
  EXPECT_EQ(r[1].scalar_def->u.i32, 0);
  // No limits are declared: an angle such as 45 is not refused for its value, but can fail when
  // its region does not fit.
  EXPECT_EQ(r[1].scalar_min, nullptr);
  EXPECT_EQ(r[1].scalar_max, nullptr);

  const halide_filter_argument_t* f = gray_flip_halide_metadata()->arguments;
  EXPECT_STREQ(f[1].name, "flip_vertical");
  EXPECT_EQ(f[1].type, halide_type_t(halide_type_uint, 1));
  EXPECT_FALSE(f[1].scalar_def->u.b);
}

}  // namespace
}  // namespace brambeth_vision::image
