/*
 * Decides whether the installed game program is the build to replace and, once the right disc is
 * seen, replaces it. StartPatchModel has to run first: it sets the state and the program's path
 * from the registry and the file's sum. From then on the open and timer events turn state and disc
 * kind into texts and the button's setting, then look at the drives again. Install acts only on
 * the ready state and checks the program anew before it writes.
 */
#include "patch/PatchModel.h"

#include "os/Paths.h"
#include "patch/PatchTexts.h"
#include "patch/SumFileWords.h"

namespace patch {

// Only a view is kept, so the bytes must outlive the model. The sum is what WritePatchedProgram
// later compares the temporary with.
void SetPatchPayload(PatchModel& model, std::span<const uint8_t> payload) {
    model.payload = payload;
    model.payloadSum = SumWords(payload);
}

bool ReadInstallFolder(os::Registry& registry, std::string& folder) {
    os::RegistryValue value;
    if (registry.ReadValue(PATCH_GAME_KEY, PATCH_PATH_VALUE, value) != os::RegistryStatus::Ok) return false;
    if (value.type != os::RegistryValueType::String) return false;
    std::string text(value.data.begin(), value.data.end());
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    // A value that starts with NUL is empty by now and is refused. The limit counts a terminator,
    // so 1023 characters pass and 1024 do not; on refusal folder is left untouched.
    if (text.empty() || text.size() >= PATCH_MAX_FOLDER || text[0] != '/') return false;
    folder = std::move(text);
    return true;
}

void StartPatchModel(PatchModel& model, os::Registry& registry) {
    model.state = PATCH_STATE_UNKNOWN;
    if (!ReadInstallFolder(registry, model.installFolder)) {
        model.state = PATCH_STATE_NOT_FOUND;
        return;
    }
    model.programPath = os::JoinPath(model.installFolder, PATCH_PROGRAM_NAME);
    uint32_t sum = 0;
    switch (SumFileWords(model.programPath, &sum)) {
        case os::FileReadStatus::Ok:
            model.state = model.oldSum && sum == *model.oldSum ? PATCH_STATE_NEEDS_DISC : PATCH_STATE_NOT_NEEDED;
            break;
        case os::FileReadStatus::TooLarge:  // no build of ours
            model.state = PATCH_STATE_NOT_NEEDED;
            break;
        default:
            model.state = PATCH_STATE_NOT_FOUND;
            break;
    }
}

bool InstalledProgramNeedsPatch(const PatchModel& model) {
    uint32_t sum = 0;
    return model.oldSum && SumFileWords(model.programPath, &sum) == os::FileReadStatus::Ok && sum == *model.oldSum;
}

void DetectDiscKind(PatchModel& model, os::OpticalMedia& media) {
    // Cleared on each call, so a disc taken out is noticed. The first drive holding the file
    // decides: 3217 bytes means early, another size means later, and further drives are not looked
    // at.
    model.discKind = DISC_NONE;
    for (const std::string& root : media.DriveRoots()) {
        uint64_t size = 0;
        if (!os::FindFileInFolder(root, PATCH_DISC_FILE, size)) continue;
        model.discKind = size == PATCH_EARLY_DISC_FILE_SIZE ? DISC_EARLY : DISC_LATER;
        return;
    }
}

void RefreshPatchDialog(PatchModel& model) {
    // This step goes one way: once ready or not needed, the state no longer follows the disc, so
    // taking it out does not disable the button.
    if (model.state == PATCH_STATE_NEEDS_DISC) {
        if (model.discKind == DISC_EARLY) model.state = PATCH_STATE_READY;
        if (model.discKind == DISC_LATER) model.state = PATCH_STATE_NOT_NEEDED;
    }
    switch (model.discKind) {
        case DISC_EARLY:
            if (model.state == PATCH_STATE_NOT_NEEDED) {
                model.discText = PATCH_TEXT_DISC_NO_PATCH;
                model.discKind = DISC_LATER;
            } else {
                model.discText = PATCH_TEXT_DISC_NEEDS_PATCH;
            }
            break;
        case DISC_LATER: model.discText = PATCH_TEXT_DISC_NO_PATCH; break;
        default: model.discText = PATCH_TEXT_NOT_FOUND; break;
    }
    model.installEnabled = model.state == PATCH_STATE_READY;
    const bool known = model.state != PATCH_STATE_UNKNOWN && model.state != PATCH_STATE_NOT_FOUND;
    model.folderText = known ? model.installFolder : PATCH_TEXT_NOT_FOUND;
    switch (model.state) {
        case PATCH_STATE_NOT_FOUND: model.message = PATCH_MESSAGE_NO_FOLDER; break;
        case PATCH_STATE_NEEDS_DISC: model.message = PATCH_MESSAGE_INSERT_DISC; break;
        case PATCH_STATE_NOT_NEEDED: model.message = PATCH_MESSAGE_NOT_NEEDED; break;
        case PATCH_STATE_READY: model.message = PATCH_MESSAGE_READY; break;
        case PATCH_STATE_DONE: model.message = PATCH_MESSAGE_DONE; break;
        default: model.message.clear(); break;
    }
}

bool WritePatchedProgram(PatchModel& model, os::FileSystem& files) {
    if (model.payload.empty() || model.programPath.empty()) return false;
    // The temporary is read back before it replaces anything.
    auto check = [&](const std::string& temporary) {
        uint32_t sum = 0;
        uint64_t size = 0;
        // The size has to match too, because zero padding hides a lost tail: the bytes 01 02 and
        // 01 02 00 both sum to 0x0201.
        return SumFileWords(temporary, &sum, &size) == os::FileReadStatus::Ok && size == model.payload.size() &&
               sum == model.payloadSum;
    };
    return os::ReplaceFileAtomically(files, model.programPath, model.payload, check) == os::ReplaceStatus::Ok;
}

os::PatchDialogContents PatchDialogContents(const PatchModel& model) {
    os::PatchDialogContents c;
    c.title = PATCH_TITLE;
    MakePatchPicture(&c.pictureWidth, &c.pictureHeight, &c.pictureRgb);
    c.notice = PATCH_NOTICE;
    c.folderLabel = PATCH_FOLDER_LABEL;
    c.folder = model.folderText;
    c.discLabel = PATCH_DISC_LABEL;
    c.disc = model.discText;
    c.message = model.message;
    c.installLabel = PATCH_INSTALL_LABEL;
    c.installEnabled = model.installEnabled;
    c.quitLabel = PATCH_QUIT_LABEL;
    return c;
}

void PatchDialog::OnOpen() {
    RefreshPatchDialog(model_);
    DetectDiscKind(model_, media_);
}

void PatchDialog::OnTimer() {
    // The refresh works with the disc kind found by the previous call, so a disc put in is noticed
    // at one tick and shown at the next.
    RefreshPatchDialog(model_);
    DetectDiscKind(model_, media_);
}

void PatchDialog::OnCommand(int id, os::PatchDialogBoxes& boxes) {
    if (id == os::PATCH_COMMAND_INSTALL) Install(boxes);
    if (id == os::PATCH_COMMAND_QUIT || id == os::PATCH_COMMAND_CLOSE) Quit(boxes);
}

void PatchDialog::Install(os::PatchDialogBoxes& boxes) {
    // A click that arrives after the button was disabled.
    if (model_.state != PATCH_STATE_READY) return;
    // The program may have changed since it was checked at start.
    if (!InstalledProgramNeedsPatch(model_)) {
        // A program that can no longer be read lands here as well. The button then stays off for
        // the rest of the run, as nothing leads from this state back to ready.
        model_.state = PATCH_STATE_NOT_NEEDED;
        RefreshPatchDialog(model_);
        return;
    }
    if (WritePatchedProgram(model_, files_)) {
        boxes.ShowMessage(PATCH_TITLE, PATCH_MESSAGE_DONE);
        model_.state = PATCH_STATE_DONE;
        model_.ended = true;
    } else {
        // The state stays ready, so Install can be tried again.
        boxes.ShowMessage(PATCH_TITLE, PATCH_BOX_ERROR);
    }
    RefreshPatchDialog(model_);
}

void PatchDialog::Quit(os::PatchDialogBoxes& boxes) {
    // Only a patch that is ready but not applied asks first; answering no leaves the dialog open.
    if (model_.state == PATCH_STATE_READY && !boxes.AskYesNo(PATCH_TITLE, PATCH_BOX_QUIT)) return;
    model_.ended = true;
}

}  // namespace patch
