#ifndef KERNEL_COMMON_SRC_GRAPHICS_GRAPHICS_H_
#define KERNEL_COMMON_SRC_GRAPHICS_GRAPHICS_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Graphics/Bitmap.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Tensor/Rect.h"

// A drawing target (a window or a display) on which the kernel's paint
// operations draw. The kernel has no implementation of its own: callers
// supply one. Colours are 0 to 255 per component; coordinates are pixels.
class egr_Graphics : public ebs_Stored<egr_Graphics, egr_GRAPHICS_ID> {
 public:

  // Size of the drawing area.
  virtual int32 width() const = 0;
  virtual int32 height() const = 0;
  // Colour of the following drawing calls.
  virtual void setColor(int redA, int greenA, int blueA) const = 0;
  virtual void setLineWidth(int widthA) const = 0;
  virtual void drawLine(int x1A, int y1A, int x2A, int y2A) const = 0;
  // Outline of the rectangle with its corner at (x, y).
  virtual void drawRect(int xA, int yA, int widthA, int heightA) const = 0;
  virtual void fillRect(int xA, int yA, int widthA, int heightA) const = 0;
  virtual void drawOval(int xA, int yA, int widthA, int heightA) const = 0;
  virtual void fillOval(int xA, int yA, int widthA, int heightA) const = 0;
  virtual void drawText(int xA, int yA, const char* textA) const = 0;
  // A point marker of the given size (1 or 2).
  virtual void drawPoint(int xA, int yA, int sizeA) const = 0;
  virtual void drawPolyline(const int* xsA, const int* ysA,
                            int countA) const = 0;
  virtual void clear() const = 0;
  // Draws the source rectangle (sx, sy, sw, sh) of the bitmap into the
  // target rectangle (x, y, width, height).
  virtual void blit(int xA, int yA, int widthA, int heightA,
                    const egr_Bitmap& bitmapA, int sxA, int syA, int swA,
                    int shA) const = 0;
  // Called after a drawing sequence; does nothing here.
  virtual void flush() const {}

  // drawRect(min.x, min.y, max.x - min.x, max.y - min.y).
  void drawRect(const ets_IntRect& rectA) const;
  // blit with both rectangles converted the same way.
  void blit(const ets_IntRect& targetA, const egr_Bitmap& bitmapA,
            const ets_IntRect& sourceA) const;
};

// Counted pointer to a drawing target, taken from an ebs_ObjectPtr.
class egr_GraphicsPtr : public ert_TmplPtr<egr_Graphics> {
 public:
  egr_GraphicsPtr() {}
  egr_GraphicsPtr(const egr_GraphicsPtr& ptrA)
      : ert_TmplPtr<egr_Graphics>(ptrA) {}
  // A null pointer gives a null pointer; an object of another class than
  // egr_Graphics (or one derived from it) throws ert_Error.
  egr_GraphicsPtr(const ebs_ObjectPtr& objectPtrA);
  egr_GraphicsPtr& operator=(const egr_GraphicsPtr& ptrA) {
    ert_TmplPtr<egr_Graphics>::operator=(ptrA);
    return *this;
  }
  egr_GraphicsPtr& operator=(const ebs_ObjectPtr& objectPtrA);
};

#endif  // KERNEL_COMMON_SRC_GRAPHICS_GRAPHICS_H_
