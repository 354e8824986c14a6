// Image work done while tracks load: conversion to 24 bits, mip chains and
// BMP decoding of texture-sized pictures.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/ImageBuffer.h"
#include "tools/BmpWriter.h"

namespace {

// Times three image paths on square pictures filled with a fixed byte pattern. MakeImage supplies
// the source picture, which the conversion benchmark builds afresh in each iteration and the mip
// benchmark builds once and reuses. The decode benchmark instead writes a BMP in memory and turns
// it into an image through a bitmap handle. The static heapScope creates the image heap during
// static initialisation, before main can run a benchmark.
struct HeapScope {
    HeapScope() { CreateImageHeap(); }
};
HeapScope heapScope;

ImageBuffer* MakeImage(uint16_t side, uint32_t format) {
    ImageBuffer* image = CreateImage(side, side, format, "bench");
    if (!image) return nullptr;
    // The shifted term moves the pattern on by one every 128 bytes, so rows do not simply repeat:
    // i = 128 gives 3968 + 1 = 3969, stored as 129.
    for (size_t i = 0; i < static_cast<size_t>(image->rowBytes) * image->height; i++)
        image->pixels[i] = static_cast<uint8_t>(i * 31 + (i >> 7));
    // The mask keeps the top byte clear once the product outgrows 24 bits: entry 255 is 0x010201FB
    // before it and 0x0201FB after.
    if (image->palette)
        for (uint32_t i = 0; i < 256; i++) image->palette[i] = i * 0x010305u & 0x00FFFFFF;
    return image;
}

void BM_ConvertToRgb24(benchmark::State& state, uint32_t format) {
    const uint16_t side = static_cast<uint16_t>(state.range(0));
    for (auto _ : state) {
        // Building and filling the source is inside the timed loop, so the figure includes it.
        ImageBuffer* image = MakeImage(side, format);
        image = ConvertImage(image, IMAGE_RGB24);
        benchmark::DoNotOptimize(image->pixels);
        DestroyImage(image);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK_CAPTURE(BM_ConvertToRgb24, Pal8, IMAGE_PAL8)->Arg(256);
BENCHMARK_CAPTURE(BM_ConvertToRgb24, Rgb16, IMAGE_RGB16)->Arg(256);
BENCHMARK_CAPTURE(BM_ConvertToRgb24, Rgb32, IMAGE_RGB32)->Arg(256);

void BM_MipChain(benchmark::State& state, uint32_t format) {
    const uint16_t side = static_cast<uint16_t>(state.range(0));
    ImageBuffer* image = MakeImage(side, format);
    for (auto _ : state) {
        BuildMipChain(image, 5);
        benchmark::DoNotOptimize(image->next);
        DestroyImage(image->next);
        // The chain is detached after it is destroyed, so the next round starts from the bare base
        // image and the last DestroyImage meets no stale pointer.
        image->next = nullptr;
    }
    DestroyImage(image);
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK_CAPTURE(BM_MipChain, Rgb24, IMAGE_RGB24)->Arg(256);
BENCHMARK_CAPTURE(BM_MipChain, Pal8, IMAGE_PAL8)->Arg(256);
BENCHMARK_CAPTURE(BM_MipChain, Grey8, IMAGE_GREY8)->Arg(256);

void BM_DecodeBmp(benchmark::State& state) {
    const uint32_t side = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> file = tools::WriteBmp(tools::BmpFromRgb24(side, side, rgb));
    for (auto _ : state) {
        BitmapHandle dib;
        DecodeBmpFile(file.data(), file.size(), &dib);
        ImageBuffer* image = CreateImageFromBitmapHandle(std::move(dib));
        benchmark::DoNotOptimize(image);
        DestroyImage(image);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_DecodeBmp)->Arg(256);

}  // namespace
