#include "os/sdl/SdlLibraries.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace os {

void KeepLoadedLibraries() {
    std::vector<std::string> loaded;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0] == '/')
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &loaded);
    // The handles are never closed: each keeps its library for good. A
    // library already held this way only gains a count.
    for (const std::string& path : loaded) dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace os
