#ifndef KERNEL_COMMON_SRC_TOOLKIT_PLUGINS_H_
#define KERNEL_COMMON_SRC_TOOLKIT_PLUGINS_H_

#include <typeinfo>

#include "Kernel/common/src/Runtime/Types.h"
#include "Kernel/common/src/Toolkit/DCR.h"
#include "Kernel/common/src/Toolkit/Error.h"

class ebs_ByteArr;
class ebs_Object;
class epi_CommonDCR;
class vcv_ConverterPluginModule;
class vcv_RelatorPluginRelator;

// Plug-ins let the caller extract or compare templates while the kernel
// runs the pipeline. Each owns a kernel object for its whole life, bound to
// the plug-in itself: a processing module (converter) or a relator
// (relator). plug() is that object, for a module or relator handle's
// setPlugin; the handle does not own it, so the plug-in must outlive that
// use. Settings (template header form, image transform, ...) are read from
// a plug-in file (looked up along QVM_PATH) or memory block; reading never
// changes the kernel object's class. Copies take the other's settings and
// call back into themselves.

// The caller's template extraction. The kernel module hands extract() a
// carrier that lives for the call (face image and landmarks prepared), then
// asks for the template: templateSize() bytes, zero-filled, go to
// fillTemplate(), which writes the body and the format id and returns the
// float the module stores with the template.
class vtk_ConverterPlugin {
 public:
  vtk_ConverterPlugin();
  vtk_ConverterPlugin(const vtk_ConverterPlugin& pluginA);
  virtual ~vtk_ConverterPlugin();
  virtual vtk_ConverterPlugin& operator=(const vtk_ConverterPlugin& pluginA);
  virtual void extract(const vtk_DCR& dcrA) = 0;
  virtual int templateSize() = 0;
  virtual float fillTemplate(int* id, unsigned char* buffer, int size) = 0;

  void read(const char* fileA);
  void read(const void* bufferPtrA, uint32 bufferSizeA);
  // The same object for the plug-in's whole life.
  ebs_Object* plug() const;

 private:
  vcv_ConverterPluginModule* pluginE;
};

// The caller's template comparison: the kernel relator checks both headers
// and hands similarity() the format id and the two bodies (sizes in bytes).
// It calls from several threads at once only when isThreadSafe() says so.
class vtk_RelatorPlugin {
 public:
  vtk_RelatorPlugin();
  vtk_RelatorPlugin(const vtk_RelatorPlugin& pluginA);
  virtual ~vtk_RelatorPlugin();
  virtual vtk_RelatorPlugin& operator=(const vtk_RelatorPlugin& pluginA);
  virtual bool isThreadSafe() = 0;
  virtual float similarity(int id, const void* body1, int size1,
                           const void* body2, int size2) = 0;

  void read(const char* fileA);
  void read(const void* bufferPtrA, uint32 bufferSizeA);
  // The same object for the plug-in's whole life.
  ebs_Object* plug() const;

 private:
  vcv_RelatorPluginRelator* pluginE;
};

// The kernel objects' callbacks; the user pointer is the plug-in.
void vtk_converterPluginDcrCallback(void* userA, const epi_CommonDCR& dcrA);
float vtk_converterPluginCueCallback(void* userA, int32* idA,
                                     ebs_ByteArr* bodyA);
float vtk_relatorPluginSimilarityCallback(void* userA, int32 idA,
                                          const uint8* body1A, int32 size1A,
                                          const uint8* body2A, int32 size2A);
bool vtk_relatorPluginThreadSafeCallback(void* userA);

// The body a converter callback hands the plug-in to fill: sizeA zero
// bytes. A negative size is refused (ert_Error beginning with signatureA
// and naming the plug-in's class) before the body changes.
void vtk_pluginTemplateBody(const char* signatureA,
                            const std::type_info& pluginClassA, int sizeA,
                            ebs_ByteArr* bodyA);

#endif  // KERNEL_COMMON_SRC_TOOLKIT_PLUGINS_H_
