#ifndef KERNEL_COMMON_SRC_TOOLKIT_ERROR_H_
#define KERNEL_COMMON_SRC_TOOLKIT_ERROR_H_

#include <cstdarg>

// The toolkit's exception: its class name, a blank and a printf-formatted
// text, at most 1022 characters in all. The text is never null (an empty
// text for a default error). Every message formatted is also copied into the
// kernel's terminate message, which destroying an error clears.
class vtk_Error {
 public:
  vtk_Error();
  explicit vtk_Error(const char* formatA, ...)
      __attribute__((format(printf, 2, 3)));
  vtk_Error(const vtk_Error& errorA);
  virtual ~vtk_Error();
  virtual vtk_Error& operator=(const vtk_Error& errorA);
  virtual const char* name() const { return "vtk_Error"; }

  vtk_Error& msg(const char* formatA, ...)
      __attribute__((format(printf, 2, 3)));
  vtk_Error& msg(const char* formatA, va_list argsA);

  const char* message() const { return messageE; }

 private:
  void replace(const char* textA);

  char* messageE;
};

// A bounds error for callers; the toolkit itself raises none.
class vtk_BoundsError : public vtk_Error {
 public:
  vtk_BoundsError() {}
  // Formatted here, where name() already answers this class.
  explicit vtk_BoundsError(const char* formatA, ...)
      __attribute__((format(printf, 2, 3)));
  vtk_BoundsError(const vtk_BoundsError& errorA) : vtk_Error(errorA) {}
  vtk_Error& operator=(const vtk_Error& errorA) override {
    return vtk_Error::operator=(errorA);
  }
  vtk_BoundsError& operator=(const vtk_BoundsError& errorA) {
    vtk_Error::operator=(errorA);
    return *this;
  }
  const char* name() const override { return "vtk_BoundsError"; }
};

#endif  // KERNEL_COMMON_SRC_TOOLKIT_ERROR_H_
