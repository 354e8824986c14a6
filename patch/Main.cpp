// Trelk2000Patch: brings an early installed copy of the game up to date.
#include "os/FileReplace.h"
#include "os/OpticalMedia.h"
#include "os/PatchDialogViewGtk.h"
#include "os/Registry.h"
#include "patch/PatchMain.h"
#include "patch/PatchResource.h"
#include "patch/PatchTexts.h"

// A null resource becomes an empty payload, which PatchMain answers with a message and exit code
// 1. The old sum starts as none, and without one no installed program is taken for the build to
// replace.
int main() {
    size_t size = 0;
    const uint8_t* bytes = patch::LoadPatchResource(patch::PATCH_RESOURCE_PROGRAM, &size);
    os::FileRegistry registry;
    os::MountTableMedia media;
    os::PosixFileSystem files;
    const auto view = os::CreateGtkPatchDialogView();
    patch::PatchServices services{registry, media, files, *view, {bytes, bytes ? size : 0}, std::nullopt};
#ifdef TRELK_PATCH_OLD_SUM
    services.oldSum = static_cast<uint32_t>(TRELK_PATCH_OLD_SUM);
#endif
    return patch::PatchMain(services);
}
