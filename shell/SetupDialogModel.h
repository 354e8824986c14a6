// The set-up dialog's rules over plain lists of display and sound devices:
// which device and mode is chosen, which options the device allows, and when
// the sound options go back to their defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/SetupDialogView.h"
#include "base/ConfigRecord.h"

namespace os {
class UrlOpener;
}

// Control ids of the dialog.
enum SetupControlId : int {
    // A language group the dialog itself does not carry (the language goes
    // back to English at every load); the commands are still understood.
    IDC_LANGUAGE_ENGLISH = 1000,
    IDC_LANGUAGE_SPANISH = 1001,
    IDC_LANGUAGE_FRENCH = 1002,
    IDC_LANGUAGE_GERMAN = 1003,
    IDC_DISPLAY_DEVICE = 1005,
    IDC_SOUND_DEVICE = 1006,
    IDC_DISPLAY_MODE = 1007,
    IDC_OPT_BILINEAR = 1015,
    IDC_OPT_MIPMAP = 1016,
    IDC_OPT_PERSPECTIVE = 1017,
    IDC_OPT_TRILINEAR = 1018,
    IDC_CAP_HW_MIXING = 1024,
    IDC_CAP_HW_3D = 1025,
    IDC_CAP_ZBUFFER = 1026,
    IDC_CAP_GOURAUD = 1027,
    IDC_CAP_PERSPECTIVE = 1028,
    IDC_CAP_CHROMAKEY = 1029,
    IDC_CAP_BILINEAR = 1030,
    IDC_CAP_TRILINEAR = 1031,
    IDC_CAP_MIPMAP = 1032,
    IDC_CAP_ALPHA = 1033,
    IDC_LINK_NEWS = 1034,
    IDC_LINK_HOME = 1035,
    IDC_LINK_PUBLISHER = 1036,
    IDC_LINK_EDITOR = 1037,
};

// The texts of the set-up's string table.
extern const char* const SETUP_TEXT_MAY_NOT_RUN;     // 1
extern const char* const SETUP_TEXT_NO_ZBUFFER;      // 2
extern const char* const SETUP_TEXT_NO_ALPHA;        // 3
extern const char* const SETUP_TEXT_NO_VIDEO_CARD;   // 4
extern const char* const SETUP_TEXT_NO_AUDIO;        // 5
extern const char* const SETUP_TEXT_NO_RESOLUTION;   // 7

struct SetupDisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    std::string text;  // as the list shows it
};

// The triangle capabilities of a device, as the device reports them.
struct SetupDeviceCaps {
    bool reported = false;          // false: every answer counts as 0
    uint32_t zBufferDepth = 0;      // 0: none
    bool gouraudRgb = false;
    bool perspective = false;       // perspective-correct texturing
    bool transparency = false;      // texture transparency (chroma key)
    bool alpha = false;             // texture alpha
    bool filterLinear = false;
    bool filterMipNearest = false;
    bool filterMipLinear = false;
    bool filterLinearMipNearest = false;
    bool filterLinearMipLinear = false;
    uint32_t simultaneousTextures = 0;
};

struct SetupDisplayEntry {
    std::string name;  // driver description " / " device name, at most 127 characters
    uint8_t driverGuid[CONFIG_GUID_SIZE] = {};
    uint8_t deviceGuid[CONFIG_GUID_SIZE] = {};
    SetupDeviceCaps caps;
    std::vector<SetupDisplayMode> modes;
};

struct SetupSoundEntry {
    std::string description;
    uint8_t guid[CONFIG_GUID_SIZE] = {};
    bool hardwareMixing = false;  // has hardware mixing buffers
    bool hardware3D = false;      // has hardware 3D buffers
};

// The web pages behind the link buttons; settings, with defaults.
struct SetupLinks {
    std::string home;
    std::string news;
    std::string editor;
    std::string publisher;
};
SetupLinks DefaultSetupLinks();

// What the capability boxes show for a device (after the option rules).
struct SetupVideoAnswers {
    bool zBuffer, gouraud, perspective, chromaKey, alpha, bilinear, trilinear, mipMap;
};
SetupVideoAnswers AnswerVideoCaps(const SetupDeviceCaps& caps);

// The name of a set-up table entry.
std::string MakeSetupDeviceName(const std::string& driverDescription, const std::string& deviceName);

class SetupDialogModel final : public os::SetupDialogController {
public:
    SetupDialogModel(ConfigRecord* record, const std::vector<SetupDisplayEntry>* displays, int32_t displayIndex,
                     const std::vector<SetupSoundEntry>* sounds, int32_t soundIndex, std::string title,
                     std::string caption, SetupLinks links, os::UrlOpener* urls);

    // What the dialog does as it opens.
    void Open();
    void SelectDisplay(int32_t index);
    void SelectSound(int32_t index);
    void SelectMode(int32_t position);
    void ToggleOption(int controlId);
    void OpenLink(int controlId);

    void ShowVideoCapabilities(int32_t index);
    void ShowSoundCapabilities(int32_t index);

    int32_t ChosenDisplay() const { return displayIndex_; }
    int32_t ChosenSound() const { return soundIndex_; }
    const std::vector<std::string>& ModeItems() const { return modeItems_; }
    int32_t ModeSelection() const { return modeSelection_; }
    bool OptionEnabled(int controlId) const;
    bool CapShown(int controlId) const;
    bool SoundCapShown(int controlId) const;

    // The controller side of the view.
    os::SetupDialogContents Contents() override;
    void OnCommand(int id, int value) override;
    std::vector<os::SetupNotice> TakeNotices() override;

private:
    void Notice(const std::string& text, bool warning);
    void FillModes(const SetupDisplayEntry& entry);

    ConfigRecord* record_;
    const std::vector<SetupDisplayEntry>* displays_;
    const std::vector<SetupSoundEntry>* sounds_;
    int32_t displayIndex_;
    int32_t soundIndex_;
    std::string title_;
    std::string caption_;
    SetupLinks links_;
    os::UrlOpener* urls_;

    std::vector<std::string> modeItems_;
    int32_t modeSelection_ = -1;
    SetupVideoAnswers caps_{};
    bool optionEnabled_[4] = {};  // perspective, bilinear, trilinear, mip mapping
    bool soundCaps_[2] = {};
    std::vector<os::SetupNotice> notices_;
};

// Puts the sound options back to their defaults (another device was chosen).
void ResetSoundOptions(ConfigRecord* record);

// The picture at the top of the dialog, drawn in code.
void MakeSetupBanner(uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb);
