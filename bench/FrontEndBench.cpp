// The front end's costs, each beside a baseline in the same run: an atomic
// profile save beside a plain unsynced write of the same bytes; text drawn
// glyph by glyph beside handing over the same quads prebuilt; skins loaded
// from a folder beside only reading their files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/Menu.h"
#include "game/Profile.h"
#include "sim/SkinSet.h"
#include "os/FileReplace.h"
#include "os/FolderList.h"
#include "os/PathsTempFolder.h"
#include "platform/ImageBuffer.h"
#include "render/QuadBatcher.h"
#include "render/RenderDeviceAdapter.h"
#include "tools/BmpWriter.h"

namespace {

struct ProfileFiles {
    os::TempFolder tmp;
    ProfileRecord profile;
    ProfileFiles() {
        InitProfileFolder(tmp.Path().c_str());
        InitProfile(profile);
        std::strcpy(profile.name, "Bench Rider");
    }
};

ProfileFiles& Profiles() {
    static ProfileFiles files;
    return files;
}

void BM_ProfileSaveAtomic(benchmark::State& state) {
    ProfileFiles& f = Profiles();
    for (auto _ : state) benchmark::DoNotOptimize(SaveProfile(f.profile, f.profile.name));
}
BENCHMARK(BM_ProfileSaveAtomic)->Unit(benchmark::kMicrosecond);

// Baseline: the same bytes written over the file, no temporary, no sync.
void BM_ProfileWriteUnsynced(benchmark::State& state) {
    ProfileFiles& f = Profiles();
    const std::string path = f.tmp.Path() + "plain.prf";
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = EncodeProfileFile(f.profile);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}
BENCHMARK(BM_ProfileWriteUnsynced)->Unit(benchmark::kMicrosecond);

void Sink(RenderContext*, int32_t, const ScreenQuad* quads, int32_t count) {
    benchmark::DoNotOptimize(quads);
    benchmark::DoNotOptimize(count);
}

const char kLine[] = "The rider leans into the berm and the back wheel drifts wide of the line";

void BM_DrawFontTextPerGlyph(benchmark::State& state) {
    MenuQuadsOut = &Sink;
    for (auto _ : state) DrawFontText(nullptr, 10, 10, kLine, 4, 0, 44);
    MenuQuadsOut = &DrawMenuQuads;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sizeof kLine - 1));
}
BENCHMARK(BM_DrawFontTextPerGlyph);

// Baseline: the same number of quads, built once, handed over per line.
void BM_PrebuiltTextQuads(benchmark::State& state) {
    std::vector<ScreenQuad> quads(sizeof kLine - 1, ScreenQuad{0, 0, 0.01f, 0.01f, 0.5f, 0xFFFFFFFF, nullptr});
    for (auto _ : state) {
        Sink(nullptr, 0, quads.data(), 45);
        Sink(nullptr, 0, quads.data() + 45, static_cast<int32_t>(quads.size()) - 45);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sizeof kLine - 1));
}
BENCHMARK(BM_PrebuiltTextQuads);

constexpr int kSkins = 8;

struct SkinFolder {
    os::TempFolder tmp;
    SkinFolder() {
        for (int i = 0; i < kSkins; ++i) {
            std::vector<uint8_t> rgb(128 * 128 * 3);
            for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<uint8_t>(k * (i + 3));
            tools::WriteBmpFile(tmp.Path() + "skin" + std::to_string(i) + ".bmp", tools::BmpFromRgb24(128, 128, rgb));
        }
    }
};

SkinFolder& Skins() {
    static SkinFolder folder;
    return folder;
}

void BM_FolderSkinsLoad(benchmark::State& state) {
    Skins();
    CreateImageHeap();
    for (auto _ : state) {
        SkinSet set;
        InitSkinSet(set, &gRenderDeviceAdapter, nullptr);
        AddSkinsFromFolder(set, Skins().tmp.Path().c_str());
        benchmark::DoNotOptimize(set.count);
        FreeSkinSet(set);
    }
    DestroyImageHeap();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSkins);
}
BENCHMARK(BM_FolderSkinsLoad)->Unit(benchmark::kMicrosecond);

// Baseline: listing and reading the same files, nothing decoded.
void BM_FolderSkinsReadOnly(benchmark::State& state) {
    Skins();
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& name : os::ListFolderFiles(Skins().tmp.Path(), "*.bmp"))
            os::ReadFileChunks(Skins().tmp.Path() + name, 1u << 24, [&](const uint8_t*, size_t n) {
                total += n;
                return true;
            });
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSkins);
}
BENCHMARK(BM_FolderSkinsReadOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
