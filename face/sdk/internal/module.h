// The face SDK's processing-module handle: it loads a kernel module (face
// finder, landmark finder, tracker, template converter) from a model file
// or memory buffer, passes carriers through it (Process, then Retrieve) and
// sends it text commands, among them the seven parameter setters. A
// plug-in module the caller owns may stand in for the loaded one
// (SetPlugin). Broken preconditions and kernel errors end the process with
// a fatal log.

#ifndef FACE_SDK_INTERNAL_MODULE_H_
#define FACE_SDK_INTERNAL_MODULE_H_

class ebs_Object;
class ebs_ObjectRef;
class epi_Module;

namespace brambeth_vision_face_sdk {

class DataCarrier;

class Module {
 public:
  Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  // Destroys the loaded module, never a plug-in.
  virtual ~Module();

  // The module read becomes loaded and in use; anything but a module ends
  // the process with "Incorrect object loaded: " and its class.
  void Load(const char* file);
  void Load(const void* buffer, unsigned size);

  // Without a module in use these end the process with "No module loaded!
  // Call 'Load' once."
  void Process(DataCarrier* carrier) const;
  // The module's output carrier becomes the carrier's (sharing its
  // entries); returns its ready flag.
  bool Retrieve(DataCarrier* carrier) const;
  void* Execute(const char* name, const void* arg);
  bool CanExecute(const char* name) const;

  // Each sends its command with a pointer to its value when the module
  // knows the command and returns true; otherwise sends nothing and
  // returns false.
  bool SetDistanceRange(float min, float max);
  bool SetRollAngleRange(float angle);
  bool SetSensitivity(float value);
  bool SetMaxObjects(float count);
  bool SetQuality(float value);
  bool SetSmoothness(float value);
  // Sends the caller's text itself.
  bool SetPreTemplateMode(const char* mode);

  // A module of the caller's (not owned) comes into use; null returns to
  // the loaded module, or none. Any other object ends the process.
  void SetPlugin(ebs_Object* plugin);
  // A copy of the other's loaded module (or nothing) becomes loaded and in
  // use; the other's plug-in is not carried over.
  void CopyFrom(const Module& other);

 private:
  epi_Module& InUse() const;
  bool Send(const char* command, const void* arg);

  ebs_ObjectRef* loaded_;
  epi_Module* in_use_;
};

}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_MODULE_H_
