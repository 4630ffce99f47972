// A non-owning view of an image with interleaved channels.
#ifndef IMAGE_WIMAGE_WIMAGE_H_
#define IMAGE_WIMAGE_WIMAGE_H_

#include <cstdint>

template <typename T>
class WImage {
 public:
  // Row r starts r * width_step bytes after `data`.
  WImage(T* data, int width, int height, int channels, int width_step)
      : data_(data),
        width_(width),
        height_(height),
        channels_(channels),
        width_step_(width_step) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Channels() const { return channels_; }
  int WidthStep() const { return width_step_; }
  T* ImageData() const { return data_; }

  T* Row(int r) const {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(data_) +
                                static_cast<std::intptr_t>(r) * width_step_);
  }

 private:
  T* data_;
  int width_;
  int height_;
  int channels_;
  int width_step_;
};

#endif  // IMAGE_WIMAGE_WIMAGE_H_
