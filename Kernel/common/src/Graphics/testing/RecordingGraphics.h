/*
 * Turns drawing calls into lines of text that a test can compare, without drawing anything. Calls
 * with a fixed set of numbers are formatted by add, while those of variable length build their own
 * string; both end up in one list. The drawing methods are const, so the list and the kept bitmap
 * are mutable. Asking for the width or height leaves no line.
 */
#ifndef KERNEL_COMMON_SRC_GRAPHICS_TESTING_RECORDINGGRAPHICS_H_
#define KERNEL_COMMON_SRC_GRAPHICS_TESTING_RECORDINGGRAPHICS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "Kernel/common/src/Graphics/Graphics.h"

namespace kernel_testing {

// A drawing target that records every call as one line of text, for the
// tests of the kernel's paint operations:
//   "color 255 0 0", "line 1 2 3 4", "rect 0 0 10 5", "point 3 4 2",
//   "blit 0 0 4 4 <bitmap w x h> 0 0 4 4", "flush", ...
class RecordingGraphics : public egr_Graphics {
 public:
  // The size is only what width and height report; coordinates are recorded unclipped.
  RecordingGraphics(int32 widthA = 640, int32 heightA = 480)
      : widthE(widthA), heightE(heightA) {}

  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  void setColor(int rA, int gA, int bA) const override {
    add("color %d %d %d", rA, gA, bA);
  }
  void setLineWidth(int wA) const override { add("linewidth %d", wA); }
  void drawLine(int x1A, int y1A, int x2A, int y2A) const override {
    add("line %d %d %d %d", x1A, y1A, x2A, y2A);
  }
  // The using declaration below keeps the base's other drawRect overloads visible, which this
  // override would hide; blit does the same.
  void drawRect(int xA, int yA, int wA, int hA) const override {
    add("rect %d %d %d %d", xA, yA, wA, hA);
  }
  using egr_Graphics::drawRect;
  void fillRect(int xA, int yA, int wA, int hA) const override {
    add("fillrect %d %d %d %d", xA, yA, wA, hA);
  }
  void drawOval(int xA, int yA, int wA, int hA) const override {
    add("oval %d %d %d %d", xA, yA, wA, hA);
  }
  void fillOval(int xA, int yA, int wA, int hA) const override {
    add("filloval %d %d %d %d", xA, yA, wA, hA);
  }
  // Bypasses add, whose buffer would cut a long text. A null text is recorded as an empty one.
  void drawText(int xA, int yA, const char* textA) const override {
    calls.push_back("text " + std::to_string(xA) + " " + std::to_string(yA) +
                    " " + (textA != nullptr ? textA : ""));
  }
  void drawPoint(int xA, int yA, int sizeA) const override {
    add("point %d %d %d", xA, yA, sizeA);
  }
  // Points (1, 2) and (3, 4) give "polyline 1,2 3,4"; a count of 0 gives the bare word.
  void drawPolyline(const int* xsA, const int* ysA,
                    int countA) const override {
    std::string line = "polyline";
    for (int i = 0; i < countA; ++i) {
      line += " " + std::to_string(xsA[i]) + "," + std::to_string(ysA[i]);
    }
    calls.push_back(line);
  }
  // Records the call like the others; the list itself is not emptied.
  void clear() const override { calls.push_back("clear"); }
  void blit(int xA, int yA, int wA, int hA, const egr_Bitmap& bitmapA,
            int sxA, int syA, int swA, int shA) const override {
    add("blit %d %d %d %d <bitmap %d x %d> %d %d %d %d", xA, yA, wA, hA,
        bitmapA.widthE, bitmapA.heightE, sxA, syA, swA, shA);
    lastBitmap = bitmapA;
  }
  using egr_Graphics::blit;
  void flush() const override { calls.push_back("flush"); }

  // Every call so far, oldest first.
  mutable std::vector<std::string> calls;
  // A copy of the bitmap of the latest blit.
  mutable egr_Bitmap lastBitmap;

 private:
  // The arguments must match the format's conversions in number and type. snprintf cuts a line at
  // 255 characters; the longest one here, blit with ten ints, stays well below that.
  template <class... Args>
  void add(const char* formatA, Args... argsA) const {
    char text[256];
    std::snprintf(text, sizeof(text), formatA, argsA...);
    calls.push_back(text);
  }
  int32 widthE;
  int32 heightE;
};

}  // namespace kernel_testing

#endif  // KERNEL_COMMON_SRC_GRAPHICS_TESTING_RECORDINGGRAPHICS_H_
