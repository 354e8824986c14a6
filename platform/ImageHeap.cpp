// The private image heap. Blocks come from the system allocator but are counted
// here, so a leak of image memory shows at shutdown and tests can cap the heap.
#include <cstdlib>
#include <mutex>

#include "platform/ImageBuffer.h"

namespace {

// Each block carries its size in front so the heap can account for it.
struct alignas(std::max_align_t) BlockHead {
    size_t size;
};

struct ImageHeapState {
    std::mutex lock;
    bool created = false;
    size_t liveBlocks = 0;
    size_t liveBytes = 0;
    size_t limit = 0;
};

ImageHeapState& Heap() {
    static ImageHeapState heap;
    return heap;
}

}  // namespace

int32_t CreateImageHeap() {
    ImageHeapState& heap = Heap();
    std::lock_guard<std::mutex> guard(heap.lock);
    heap.created = true;
    return 0;
}

int32_t DestroyImageHeap() {
    ImageHeapState& heap = Heap();
    std::lock_guard<std::mutex> guard(heap.lock);
    // Blocks still alive are a caller's leak; they stay valid rather than dangle.
    heap.created = false;
    heap.limit = 0;
    return 0;
}

void* ImageHeapAlloc(size_t size) {
    ImageHeapState& heap = Heap();
    std::lock_guard<std::mutex> guard(heap.lock);
    if (!heap.created || size == 0 || size > (SIZE_MAX / 2)) return nullptr;
    if (heap.limit != 0 && (size > heap.limit || heap.liveBytes > heap.limit - size)) return nullptr;
    void* raw = std::malloc(sizeof(BlockHead) + size);
    if (!raw) return nullptr;
    static_cast<BlockHead*>(raw)->size = size;
    heap.liveBlocks++;
    heap.liveBytes += size;
    return static_cast<BlockHead*>(raw) + 1;
}

void ImageHeapFree(void* block) {
    if (!block) return;
    BlockHead* head = static_cast<BlockHead*>(block) - 1;
    ImageHeapState& heap = Heap();
    {
        std::lock_guard<std::mutex> guard(heap.lock);
        heap.liveBlocks--;
        heap.liveBytes -= head->size;
    }
    std::free(head);
}

ImageHeapStats GetImageHeapStats() {
    ImageHeapState& heap = Heap();
    std::lock_guard<std::mutex> guard(heap.lock);
    return ImageHeapStats{heap.liveBlocks, heap.liveBytes};
}

void SetImageHeapLimit(size_t bytes) {
    ImageHeapState& heap = Heap();
    std::lock_guard<std::mutex> guard(heap.lock);
    heap.limit = bytes;
}
