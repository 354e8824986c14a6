// The patch program's state and the rules of its dialog: where the game is,
// whether its program is the build to replace, which disc is in the drive,
// and the replacement itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "os/FileReplace.h"
#include "os/OpticalMedia.h"
#include "os/PatchDialogView.h"
#include "os/Registry.h"

namespace patch {

enum PatchState : int {
    PATCH_STATE_UNKNOWN = 0,
    PATCH_STATE_NOT_FOUND = 1,   // no install folder or no game program
    PATCH_STATE_NEEDS_DISC = 2,  // the build to replace; the disc not yet known
    PATCH_STATE_NOT_NEEDED = 3,
    PATCH_STATE_READY = 4,
    PATCH_STATE_DONE = 5,
};

enum DiscKind : int { DISC_NONE = 0, DISC_EARLY = 1, DISC_LATER = 2 };

struct PatchModel {
    int state = PATCH_STATE_UNKNOWN;
    int discKind = DISC_NONE;
    std::string installFolder;
    std::string programPath;

    // The game program carried, and the sum of the build it replaces (none:
    // no installed program matches).
    std::span<const uint8_t> payload;
    uint32_t payloadSum = 0;
    std::optional<uint32_t> oldSum;

    // What the dialog shows.
    bool installEnabled = false;
    std::string folderText;
    std::string discText;
    std::string message;
    bool ended = false;
};

// Takes the payload and works out its sum.
void SetPatchPayload(PatchModel& model, std::span<const uint8_t> payload);

// The install folder from the game's key: a string value, up to its first
// NUL, absolute, shorter than PATCH_MAX_FOLDER. Nothing is created or written.
bool ReadInstallFolder(os::Registry& registry, std::string& folder);

// Sets the first state (1, 2 or 3) from the store and the installed program.
void StartPatchModel(PatchModel& model, os::Registry& registry);

// Whether the installed program is still the build to replace.
bool InstalledProgramNeedsPatch(const PatchModel& model);

void DetectDiscKind(PatchModel& model, os::OpticalMedia& media);
void RefreshPatchDialog(PatchModel& model);

// Replaces the installed program with the payload, atomically; false leaves
// the old program as it was.
bool WritePatchedProgram(PatchModel& model, os::FileSystem& files);

os::PatchDialogContents PatchDialogContents(const PatchModel& model);

// The dialog's procedure: opening, the timer, Install and Quit.
class PatchDialog final : public os::PatchDialogController {
public:
    PatchDialog(PatchModel& model, os::OpticalMedia& media, os::FileSystem& files)
        : model_(model), media_(media), files_(files) {}

    os::PatchDialogContents Contents() override { return PatchDialogContents(model_); }
    void OnOpen() override;
    void OnTimer() override;
    void OnCommand(int id, os::PatchDialogBoxes& boxes) override;
    bool Ended() override { return model_.ended; }

private:
    void Install(os::PatchDialogBoxes& boxes);
    void Quit(os::PatchDialogBoxes& boxes);

    PatchModel& model_;
    os::OpticalMedia& media_;
    os::FileSystem& files_;
};

// The picture at the top of the dialog, drawn in code.
void MakePatchPicture(uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb);

}  // namespace patch
