// The face SDK's plug-ins: the caller's own template extraction
// (ConverterPlugin) or comparison (RelatorPlugin) while the kernel runs the
// pipeline. Each owns a kernel object bound to the plug-in for its whole
// life; Plug() hands it to a Module's or Relator's SetPlugin, which does not
// own it, so the plug-in must outlive that use. Settings (template header
// form, image transform, ...) load from a plug-in file (looked up along
// QVM_PATH) or memory buffer after InitSdk; kernel errors end the process.

#ifndef FACE_SDK_INTERNAL_PLUGINS_H_
#define FACE_SDK_INTERNAL_PLUGINS_H_

#include "Kernel/common/src/Runtime/Types.h"

class ebs_ByteArr;
class ebs_Object;
class epi_CommonDCR;
class vcv_ConverterPluginModule;
class vcv_RelatorPluginRelator;

namespace brambeth_vision_face_sdk {

class DataCarrier;

// The module hands Extract a carrier that lives for the call (face image
// and landmarks prepared), then asks for the template: TemplateSize() bytes,
// zero-filled, go to FillTemplate, which writes the body and the format id
// and returns the float the module stores with the template.
class ConverterPlugin {
 public:
  ConverterPlugin();
  ConverterPlugin(const ConverterPlugin&) = delete;
  ConverterPlugin& operator=(const ConverterPlugin&) = delete;
  virtual ~ConverterPlugin();
  virtual void Extract(DataCarrier* carrier) = 0;
  virtual int TemplateSize() = 0;
  virtual float FillTemplate(int* id, unsigned char* buffer, int size) = 0;

  void Load(const char* file);
  void Load(const void* buffer, unsigned size);
  // The same object for the plug-in's whole life.
  ebs_Object* Plug() const;

 private:
  vcv_ConverterPluginModule* plugin_;
};

// The relator checks both headers and hands Similarity the format id and
// the two bodies (sizes in bytes); it calls from several threads at once
// only when IsThreadSafe() says so.
class RelatorPlugin {
 public:
  RelatorPlugin();
  RelatorPlugin(const RelatorPlugin&) = delete;
  RelatorPlugin& operator=(const RelatorPlugin&) = delete;
  virtual ~RelatorPlugin();
  virtual bool IsThreadSafe() = 0;
  virtual float Similarity(int id, const void* body1, int size1,
                           const void* body2, int size2) = 0;

  void Load(const char* file);
  void Load(const void* buffer, unsigned size);
  // The same object for the plug-in's whole life.
  ebs_Object* Plug() const;

 private:
  vcv_RelatorPluginRelator* plugin_;
};

// The kernel objects' callbacks; the user pointer is the plug-in.
void ConverterPluginDcrCallback(void* user, const epi_CommonDCR& carrier);
float ConverterPluginCueCallback(void* user, int32* id, ebs_ByteArr* body);
float RelatorPluginSimilarityCallback(void* user, int32 id, const uint8* body1,
                                      int32 size1, const uint8* body2,
                                      int32 size2);
bool RelatorPluginThreadSafeCallback(void* user);

}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_PLUGINS_H_
