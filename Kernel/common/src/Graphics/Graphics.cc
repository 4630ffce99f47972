/*
 * Adapts rectangle and generic-object arguments to the drawing target's own interface. The
 * rectangle overloads turn min/max corners into a corner plus a size and forward to the virtual
 * methods, while the pointer class narrows an ebs_ObjectPtr to egr_Graphics.
 */
#include "Kernel/common/src/Graphics/Graphics.h"

#include "Kernel/common/src/Graphics/ClassRegistry.h"
#include "Kernel/common/src/Runtime/Error.h"

// The size is max minus min with no 1 added: corners (2, 3) and (10, 8) become drawRect(2, 3, 8,
// 5).
void egr_Graphics::drawRect(const ets_IntRect& rectA) const {
  drawRect(rectA.vecMinE.xE, rectA.vecMinE.yE,
           rectA.vecMaxE.xE - rectA.vecMinE.xE,
           rectA.vecMaxE.yE - rectA.vecMinE.yE);
}

void egr_Graphics::blit(const ets_IntRect& targetA, const egr_Bitmap& bitmapA,
                        const ets_IntRect& sourceA) const {
  blit(targetA.vecMinE.xE, targetA.vecMinE.yE,
       targetA.vecMaxE.xE - targetA.vecMinE.xE,
       targetA.vecMaxE.yE - targetA.vecMinE.yE, bitmapA, sourceA.vecMinE.xE,
       sourceA.vecMinE.yE, sourceA.vecMaxE.xE - sourceA.vecMinE.xE,
       sourceA.vecMaxE.yE - sourceA.vecMinE.yE);
}

egr_GraphicsPtr::egr_GraphicsPtr(const ebs_ObjectPtr& objectPtrA) {
  operator=(objectPtrA);
}

egr_GraphicsPtr& egr_GraphicsPtr::operator=(const ebs_ObjectPtr& objectPtrA) {
  ebs_Object* object = objectPtrA.ptr();
  if (object == nullptr) {
    free();
    return *this;
  }
  egr_Graphics* graphics =
      object->is(ebs_classOf<egr_GRAPHICS_ID>())
          ? dynamic_cast<egr_Graphics*>(object)
          : nullptr;
  // Either failed test ends here, before ptr() is called, so a throwing assignment leaves the
  // previous target in place.
  if (graphics == nullptr) {
    throw ert_Error(
        "egr_GraphicsPtr& egr_GraphicsPtr::operator=( const ebs_ObjectPtr& "
        "objectPtrA ): cannot convert class '%s*' to '%s*'",
        object->pid().nameE, "egr_Graphics");
  }
  ptr(graphics);
  return *this;
}
