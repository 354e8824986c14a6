/*
 * Keeps the state behind the set-up dialog and writes the user's choices straight into the
 * caller's config record. OnCommand routes a control id to the matching method; changes of
 * display, mode or option end in ShowVideoCapabilities, which refills the mode list, works out
 * what the device can do and clears options it cannot run. Contents turns that state into a
 * description for the view, and TakeNotices hands over the messages queued on the way. Until Open
 * or a valid display choice has run, the mode list and capability answers are empty. The record
 * and device tables are held by pointer and must outlive the model.
 */
#include "shell/SetupDialogModel.h"

#include <cstring>

#include "os/Log.h"
#include "os/UrlOpener.h"

const char* const SETUP_TEXT_MAY_NOT_RUN = "The game may not run correctly !";
const char* const SETUP_TEXT_NO_ZBUFFER = "There's no Z buffer available on this video card.";
const char* const SETUP_TEXT_NO_ALPHA = "There's no Alpha blending available on this video card.";
const char* const SETUP_TEXT_NO_VIDEO_CARD = "There's no available video card for the game.";
const char* const SETUP_TEXT_NO_AUDIO = "Can't find any audio device.\nThe game won't play any sound.";
const char* const SETUP_TEXT_NO_RESOLUTION =
    "There's no default resolution selected !\nUsing 640 x 480 x 16 as default.";

namespace {

// SETUP_TEXT_NO_RESOLUTION spells out these same three figures, so change them together.
constexpr int32_t FALLBACK_WIDTH = 640;
constexpr int32_t FALLBACK_HEIGHT = 480;
constexpr int32_t FALLBACK_DEPTH = 16;

// Option check boxes in the order of optionEnabled_.
enum OptionSlot { OPT_PERSPECTIVE, OPT_BILINEAR, OPT_TRILINEAR, OPT_MIPMAP };

// Returns a pointer into the record, so callers can both read and write the option. Contents
// dereferences it unchecked, so every option listed there needs a case here.
int32_t* OptionField(ConfigRecord* r, int controlId) {
    switch (controlId) {
        case IDC_OPT_PERSPECTIVE: return &r->perspectiveCorrection;
        case IDC_OPT_BILINEAR: return &r->bilinearFiltering;
        case IDC_OPT_TRILINEAR: return &r->trilinearFiltering;
        case IDC_OPT_MIPMAP: return &r->mipMapping;
        default: return nullptr;
    }
}

int OptionSlotOf(int controlId) {
    switch (controlId) {
        case IDC_OPT_PERSPECTIVE: return OPT_PERSPECTIVE;
        case IDC_OPT_BILINEAR: return OPT_BILINEAR;
        case IDC_OPT_TRILINEAR: return OPT_TRILINEAR;
        case IDC_OPT_MIPMAP: return OPT_MIPMAP;
        default: return -1;
    }
}

}  // namespace

SetupLinks DefaultSetupLinks() {
    SetupLinks links;
    links.home = "https://www.morvex.example/";
    links.news = "https://www.morvex.example/news/";
    links.editor = "https://www.morvex.example/trackeditor/";
    links.publisher = "https://www.publisher.example/";
    return links;
}

// An unreported device leaves here with every answer false.
SetupVideoAnswers AnswerVideoCaps(const SetupDeviceCaps& c) {
    SetupVideoAnswers a{};
    if (!c.reported) return a;
    a.zBuffer = c.zBufferDepth != 0;
    a.gouraud = c.gouraudRgb;
    a.perspective = c.perspective;
    a.chromaKey = c.transparency;
    a.alpha = c.alpha;
    // Several filter bits fold into each answer: a device with only filterMipLinear counts as
    // bilinear but not as mip mapping. Trilinear needs its own filter bit and two textures at
    // once.
    a.bilinear = c.filterLinear || c.filterMipLinear;
    a.mipMap = c.filterMipNearest || c.filterLinearMipNearest;
    a.trilinear = c.filterLinearMipLinear && c.simultaneousTextures >= 2;
    return a;
}

// Cuts the joined name to 127 bytes: 100 for the driver, 3 for the separator and 40 for the device
// make 143, so the last 16 are lost.
std::string MakeSetupDeviceName(const std::string& driverDescription, const std::string& deviceName) {
    std::string name = driverDescription + " / " + deviceName;
    if (name.size() > 127) name.resize(127);
    return name;
}

// Leaves the stored sound GUID alone; SelectSound writes that itself.
void ResetSoundOptions(ConfigRecord* record) {
    record->sound3D = 0;
    record->reverseStereo = 0;
    record->effectsVolume = 100;
    record->musicVolume = 60;
}

SetupDialogModel::SetupDialogModel(ConfigRecord* record, const std::vector<SetupDisplayEntry>* displays,
                                   int32_t displayIndex, const std::vector<SetupSoundEntry>* sounds,
                                   int32_t soundIndex, std::string title, std::string caption, SetupLinks links,
                                   os::UrlOpener* urls)
    : record_(record),
      displays_(displays),
      sounds_(sounds),
      displayIndex_(displayIndex),
      soundIndex_(soundIndex),
      title_(std::move(title)),
      caption_(std::move(caption)),
      links_(std::move(links)),
      urls_(urls) {}

// Only queues the message; nothing is shown until the view collects it through TakeNotices.
void SetupDialogModel::Notice(const std::string& text, bool warning) {
    notices_.push_back(os::SetupNotice{caption_, text, warning});
}

// Opening can already change the record: a mode the display lacks is replaced, unsupported options
// are cleared, and the sound options are reset if the stored GUID is not that of the chosen sound
// device.
void SetupDialogModel::Open() {
    ShowVideoCapabilities(displayIndex_);
    if (!sounds_->empty()) ShowSoundCapabilities(soundIndex_);
}

// An index outside the table changes nothing. Otherwise the stored mode and options are checked
// against the new display, so they may change along with the GUIDs.
void SetupDialogModel::SelectDisplay(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= displays_->size()) return;
    displayIndex_ = index;
    const SetupDisplayEntry& entry = (*displays_)[index];
    std::memcpy(record_->displayDeviceGuid, entry.deviceGuid, CONFIG_GUID_SIZE);
    std::memcpy(record_->displayDriverGuid, entry.driverGuid, CONFIG_GUID_SIZE);
    ShowVideoCapabilities(index);
}

void SetupDialogModel::SelectSound(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= sounds_->size()) return;
    // The capabilities first: they compare the new device with the stored one.
    ShowSoundCapabilities(index);
    soundIndex_ = index;
    // Stored last: written before the comparison, the GUIDs would always match and the previous
    // device's sound options would carry over.
    std::memcpy(record_->soundDeviceGuid, (*sounds_)[index].guid, CONFIG_GUID_SIZE);
}

// The position counts in the display's own mode list, which modeItems_ mirrors. Anything outside
// it, such as -1 for no selection, stores the fallback mode instead.
void SetupDialogModel::SelectMode(int32_t position) {
    const SetupDisplayEntry* entry = displayIndex_ >= 0 && static_cast<size_t>(displayIndex_) < displays_->size()
                                         ? &(*displays_)[displayIndex_]
                                         : nullptr;
    if (entry && position >= 0 && static_cast<size_t>(position) < entry->modes.size()) {
        const SetupDisplayMode& mode = entry->modes[position];
        record_->screenWidth = mode.width;
        record_->screenHeight = mode.height;
        record_->colourDepth = mode.depth;
    } else {
        os::Log(os::LogLevel::Warning, "set-up", "mode %d is not offered by this display; using %d x %d x %d", position,
                FALLBACK_WIDTH, FALLBACK_HEIGHT, FALLBACK_DEPTH);
        record_->screenWidth = FALLBACK_WIDTH;
        record_->screenHeight = FALLBACK_HEIGHT;
        record_->colourDepth = FALLBACK_DEPTH;
    }
    // Needed in both cases, because modeSelection_ is worked out again from the record and not
    // taken from the position.
    ShowVideoCapabilities(displayIndex_);
}

// Flips the stored value first and lets ShowVideoCapabilities veto it: trilinear switched on while
// mipMapping is 0 goes straight back to 0. Switching bilinear off also clears trilinear, and
// switching it on again does not restore it.
void SetupDialogModel::ToggleOption(int controlId) {
    int32_t* field = OptionField(record_, controlId);
    if (!field) return;
    *field = *field ? 0 : 1;
    ShowVideoCapabilities(displayIndex_);
}

// Ids that are not links return before the pointer is used, and without an opener the call does
// nothing.
void SetupDialogModel::OpenLink(int controlId) {
    const std::string* url = nullptr;
    switch (controlId) {
        case IDC_LINK_NEWS: url = &links_.news; break;
        case IDC_LINK_HOME: url = &links_.home; break;
        case IDC_LINK_EDITOR: url = &links_.editor; break;
        case IDC_LINK_PUBLISHER: url = &links_.publisher; break;
        default: return;
    }
    if (urls_) urls_->Open(*url);
}

// Rebuilds the list and looks for the record's mode; width, height and depth must all match. If a
// mode is listed twice the first one is selected, and -1 means none matched.
void SetupDialogModel::FillModes(const SetupDisplayEntry& entry) {
    modeItems_.clear();
    modeSelection_ = -1;
    for (size_t i = 0; i < entry.modes.size(); i++) {
        const SetupDisplayMode& m = entry.modes[i];
        modeItems_.push_back(m.text);
        if (modeSelection_ < 0 && m.width == record_->screenWidth && m.height == record_->screenHeight &&
            m.depth == record_->colourDepth)
            modeSelection_ = static_cast<int32_t>(i);
    }
}

// A bad index returns early and leaves the previous display's list, answers and options in place.
void SetupDialogModel::ShowVideoCapabilities(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= displays_->size()) return;
    const SetupDisplayEntry& entry = (*displays_)[index];

    FillModes(entry);
    // For example, a stored 1920 x 1080 x 32 on a display without it becomes 640 x 480 x 16 in the
    // record, one notice is queued, and the second FillModes looks for the new mode.
    if (modeSelection_ < 0) {
        os::Log(os::LogLevel::Warning, "set-up", "%d x %d x %d is not offered by this display; using %d x %d x %d",
                record_->screenWidth, record_->screenHeight, record_->colourDepth, FALLBACK_WIDTH, FALLBACK_HEIGHT,
                FALLBACK_DEPTH);
        record_->screenWidth = FALLBACK_WIDTH;
        record_->screenHeight = FALLBACK_HEIGHT;
        record_->colourDepth = FALLBACK_DEPTH;
        Notice(SETUP_TEXT_NO_RESOLUTION, false);
        FillModes(entry);  // may still find nothing: the list then has no selection
    }

    caps_ = AnswerVideoCaps(entry.caps);
    if (!caps_.zBuffer) Notice(std::string(SETUP_TEXT_NO_ZBUFFER) + "\n\n" + SETUP_TEXT_MAY_NOT_RUN, true);
    if (!caps_.alpha) Notice(std::string(SETUP_TEXT_NO_ALPHA) + "\n\n" + SETUP_TEXT_MAY_NOT_RUN, true);

    // Options are only ever cleared here, never set, so going to a weaker display and back leaves
    // them off until the user ticks them again.
    if (!caps_.bilinear) record_->bilinearFiltering = 0;
    if (!caps_.trilinear) record_->trilinearFiltering = 0;
    if (!caps_.perspective) record_->perspectiveCorrection = 0;
    if (!caps_.mipMap) record_->mipMapping = 0;
    // A local copy keeps caps_ untouched: with mip mapping off, the capability box still says the
    // device can do trilinear while the option itself is disabled.
    bool trilinear = caps_.trilinear;
    if (record_->bilinearFiltering == 0 || record_->mipMapping == 0) {
        record_->trilinearFiltering = 0;
        trilinear = false;
    }
    optionEnabled_[OPT_PERSPECTIVE] = caps_.perspective;
    optionEnabled_[OPT_BILINEAR] = caps_.bilinear;
    optionEnabled_[OPT_TRILINEAR] = trilinear;
    optionEnabled_[OPT_MIPMAP] = caps_.mipMap;
}

// Compares with the stored GUID but does not update it; that is left to SelectSound. Choosing the
// stored device again therefore keeps its volumes.
void SetupDialogModel::ShowSoundCapabilities(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= sounds_->size()) return;
    const SetupSoundEntry& entry = (*sounds_)[index];
    soundCaps_[0] = entry.hardwareMixing;
    soundCaps_[1] = entry.hardware3D;
    if (std::memcmp(entry.guid, record_->soundDeviceGuid, CONFIG_GUID_SIZE) != 0) ResetSoundOptions(record_);
}

// The slot test comes first because -1, given for ids that are not options, must not index the
// array.
bool SetupDialogModel::OptionEnabled(int controlId) const {
    const int slot = OptionSlotOf(controlId);
    return slot >= 0 && optionEnabled_[slot];
}

bool SetupDialogModel::CapShown(int controlId) const {
    switch (controlId) {
        case IDC_CAP_ZBUFFER: return caps_.zBuffer;
        case IDC_CAP_GOURAUD: return caps_.gouraud;
        case IDC_CAP_PERSPECTIVE: return caps_.perspective;
        case IDC_CAP_CHROMAKEY: return caps_.chromaKey;
        case IDC_CAP_ALPHA: return caps_.alpha;
        case IDC_CAP_BILINEAR: return caps_.bilinear;
        case IDC_CAP_TRILINEAR: return caps_.trilinear;
        case IDC_CAP_MIPMAP: return caps_.mipMap;
        default: return false;
    }
}

bool SetupDialogModel::SoundCapShown(int controlId) const {
    if (controlId == IDC_CAP_HW_MIXING) return soundCaps_[0];
    if (controlId == IDC_CAP_HW_3D) return soundCaps_[1];
    return false;
}

// Builds a fresh snapshot on each call, banner included; one taken before a command does not
// follow later changes.
os::SetupDialogContents SetupDialogModel::Contents() {
    os::SetupDialogContents c;
    c.title = title_;
    MakeSetupBanner(&c.bannerWidth, &c.bannerHeight, &c.bannerRgb);

    c.videoGroup = " Video ";
    c.displayDevices.id = IDC_DISPLAY_DEVICE;
    for (const SetupDisplayEntry& e : *displays_) c.displayDevices.items.push_back(e.name);
    c.displayDevices.selected = displayIndex_;
    c.displayModes.id = IDC_DISPLAY_MODE;
    c.displayModes.items = modeItems_;
    c.displayModes.selected = modeSelection_;

    const struct {
        int id;
        const char* label;
    } caps[] = {{IDC_CAP_ZBUFFER, "Z Buffer"},        {IDC_CAP_GOURAUD, "Gouraud"},
                {IDC_CAP_PERSPECTIVE, "Text. Perspective"}, {IDC_CAP_CHROMAKEY, "Chroma Key"},
                {IDC_CAP_ALPHA, "Alpha Blending"},    {IDC_CAP_BILINEAR, "Bilinear"},
                {IDC_CAP_TRILINEAR, "Trilinear"},     {IDC_CAP_MIPMAP, "Mip Mapping"}};
    // The final false sits where the options below pass OptionEnabled: these boxes report and
    // cannot be ticked.
    for (const auto& cap : caps) c.videoCaps.push_back({cap.id, cap.label, CapShown(cap.id), false});

    const struct {
        int id;
        const char* label;
    } options[] = {{IDC_OPT_PERSPECTIVE, "Perspective"},
                   {IDC_OPT_MIPMAP, "Mip Mapping"},
                   {IDC_OPT_BILINEAR, "Bilinear"},
                   {IDC_OPT_TRILINEAR, "Trilinear"}};
    for (const auto& o : options)
        c.videoOptions.push_back({o.id, o.label, *OptionField(record_, o.id) != 0, OptionEnabled(o.id)});

    c.soundGroup = " Sound ";
    c.soundDevices.id = IDC_SOUND_DEVICE;
    for (const SetupSoundEntry& e : *sounds_) c.soundDevices.items.push_back(e.description);
    // With no sound devices the stored index has no row to point at, so -1 is given and the list
    // is disabled.
    c.soundDevices.selected = sounds_->empty() ? -1 : soundIndex_;
    c.soundDevices.enabled = !sounds_->empty();
    c.soundCaps.push_back({IDC_CAP_HW_MIXING, "Hardware mixing", soundCaps_[0], false});
    c.soundCaps.push_back({IDC_CAP_HW_3D, "Hardware 3D", soundCaps_[1], false});

    c.okButton = {os::SETUP_COMMAND_OK, "Let's Rock !"};
    c.linksGroup = "WEB Links";
    c.links = {{IDC_LINK_HOME, "Morvex Studios"},
               {IDC_LINK_EDITOR, "Mailing List"},
               {IDC_LINK_NEWS, "latest news and updates etc."}};
    return c;
}

// The value matters only for the three lists, where it is the chosen row. Check boxes flip what
// the record holds and ignore it, and unknown ids do nothing.
void SetupDialogModel::OnCommand(int id, int value) {
    switch (id) {
        case IDC_DISPLAY_DEVICE: SelectDisplay(value); break;
        case IDC_SOUND_DEVICE: SelectSound(value); break;
        case IDC_DISPLAY_MODE: SelectMode(value); break;
        case IDC_OPT_BILINEAR:
        case IDC_OPT_MIPMAP:
        case IDC_OPT_PERSPECTIVE:
        case IDC_OPT_TRILINEAR: ToggleOption(id); break;
        case IDC_LINK_NEWS:
        case IDC_LINK_HOME:
        case IDC_LINK_EDITOR:
        case IDC_LINK_PUBLISHER: OpenLink(id); break;
        case IDC_LANGUAGE_ENGLISH:
        case IDC_LANGUAGE_SPANISH:
        case IDC_LANGUAGE_FRENCH:
        // The language number is the distance from the English id, so French gives 1002 - 1000 =
        // 2; the four ids must stay consecutive.
        case IDC_LANGUAGE_GERMAN: record_->language = id - IDC_LANGUAGE_ENGLISH; break;
        default: break;
    }
}

// Swapping empties the queue, so each notice is handed out once.
std::vector<os::SetupNotice> SetupDialogModel::TakeNotices() {
    std::vector<os::SetupNotice> out;
    out.swap(notices_);
    return out;
}
