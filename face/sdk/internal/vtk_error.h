// The toolkit's exception: "vtk_Error " followed by a printf-formatted text,
// at most 1022 characters in all.

#ifndef FACE_SDK_INTERNAL_VTK_ERROR_H_
#define FACE_SDK_INTERNAL_VTK_ERROR_H_

#include <cstdarg>
#include <string>

class vtk_Error {
 public:
  vtk_Error() = default;
  explicit vtk_Error(const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  vtk_Error(const vtk_Error& other) = default;
  virtual ~vtk_Error() = default;
  virtual vtk_Error& operator=(const vtk_Error& other);
  virtual const char* name() const { return "vtk_Error"; }

  vtk_Error& msg(const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  vtk_Error& msg(const char* format, va_list args);

  const char* message() const { return message_.c_str(); }

 private:
  std::string message_;
};

#endif  // FACE_SDK_INTERNAL_VTK_ERROR_H_
