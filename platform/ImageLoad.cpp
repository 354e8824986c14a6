// Image loaders: decoded bitmaps, BMP files on disk, bitmaps in data streams and
// in memory, and the way back to a bottom-up bitmap.
#include "platform/ImageBuffer.h"

ImageBuffer* CreateImageFromBitmapHandle(BitmapHandle) { return nullptr; }
ImageBuffer* LoadImageFile(const char*) { return nullptr; }
ImageBuffer* ReadImageFromStream(DataStream*, uint32_t) { return nullptr; }
ImageBuffer* CreateImageFromBmpBytes(const uint8_t*, size_t, uint32_t) { return nullptr; }
ImageBuffer* CreateImageFromStreamBytes(const uint8_t*, size_t, uint32_t, size_t*) { return nullptr; }
BitmapHandle CreateDibSectionFromImage(const ImageBuffer*) { return nullptr; }
int32_t DecodeBmpFile(const uint8_t*, size_t, BitmapHandle*) { return BMP_E_HEADER; }
ImageBuffer* ConvertImage(ImageBuffer* image, uint32_t) { return image; }
ImageBuffer* AttachGreyPalette(ImageBuffer* image) { return image; }
int32_t BuildMipChain(ImageBuffer*, int32_t) { return 0; }
