/*
 * Fills the shared menu arrays with textures, surface images and sounds, and empties them again.
 * Pictures with an alpha go through LoadWithAlpha into MenuTextureTable and are known afterwards
 * by a number from 1, with 0 for none; backgrounds become surface images and are held by pointer.
 * Release and DeleteSound reset what they free, so a second free finds nothing to do. Sound
 * pointers are assigned without a look at their old value, so FreeMenuResources comes before a
 * reload. Key bindings are separate and need neither adapter nor sound system.
 */
#include "game/MenuResources.h"

#include <cstdio>

#include "game/Menu.h"
#include "platform/ImageBuffer.h"
#include "platform/Input.h"
#include "platform/LoadCache.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "render/SurfaceImage.h"
#include "render/Texture.h"

TextureTable MenuTextureTable(32);
int32_t CursorTexture = 0;

namespace {

struct FontFile {
    const char* name;
    const char* picture;
    const char* alpha;
};

// The order fixes the font numbers: kFonts[f - 1] fills FontTextures[f]. Fonts 1 and 2 share one
// alpha picture, and so do 5 and 6.
constexpr FontFile kFonts[FONT_COUNT] = {
    {"Fonts 1", "FrontEnd\\Fonts\\font16x18.bmp", "FrontEnd\\Fonts\\font16x18_a.bmp"},
    {"Fonts 2", "FrontEnd\\Fonts\\font16x18grey.bmp", "FrontEnd\\Fonts\\font16x18_a.bmp"},
    {"Fonts 3", "FrontEnd\\Fonts\\big font outline.bmp", "FrontEnd\\Fonts\\big font outline_a.bmp"},
    {"Fonts 4", "FrontEnd\\Fonts\\little font outline.bmp", "FrontEnd\\Fonts\\little font outline_a.bmp"},
    {"Fonts 5", "FrontEnd\\Fonts\\Fonts8gray.bmp", "FrontEnd\\Fonts\\Fonts8A.BMP"},
    {"Fonts 6", "FrontEnd\\Fonts\\Fonts8.BMP", "FrontEnd\\Fonts\\Fonts8A.BMP"},
};

// Indexed by the background number of a ScreenDef. The null entries, 0 and 4, are skipped by the
// loader, so it leaves those two slots of BackgroundImages alone.
constexpr const char* kBackgrounds[BACKGROUND_COUNT] = {
    nullptr, "FrontEnd\\back01.bmp", "FrontEnd\\back02.bmp", "FrontEnd\\back03.bmp", nullptr,
    "FrontEnd\\score screen solo player.bmp", "FrontEnd\\score screen multiplayer.bmp",
};

// BindKey and UnbindKey get the address of each entry, so the table has to stay in place while the
// keys are bound. Two entries set the MENU_KEY_RETURN flag, which makes either Enter key count as
// the same press.
KeyBinding g_menuBindings[MENU_KEY_BINDING_COUNT] = {
    {7, KeyTarget(&MenuKeyFlags[MENU_KEY_MOUSE]), 256},
    {7, KeyTarget(&MenuKeyFlags[MENU_KEY_ESC]), 1},
    {7, KeyTarget(&MenuKeyFlags[MENU_KEY_UP]), 200},
    {7, KeyTarget(&MenuKeyFlags[MENU_KEY_DOWN]), 208},
    {7, KeyTarget(&MenuKeyFlags[MENU_KEY_LEFT]), 203},
    {7, KeyTarget(&MenuKeyFlags[MENU_KEY_RIGHT]), 205},
    {7, KeyTarget(&MenuKeyFlags[MENU_KEY_RETURN]), 28},
    {7, KeyTarget(&MenuKeyFlags[MENU_KEY_RETURN]), 156},  // keypad Enter
    {7, KeyTarget(&MenuKeyFlags[MENU_KEY_DELETE]), 211},
};

// Returns 0 when the picture is missing or the adapter gives no number. A missing alpha is no
// failure: the texture is kept without it and its number still returned.
int32_t LoadWithAlpha(RenderDeviceAdapter* adapter, const char* name, const char* picture, const char* alpha) {
    ImageBuffer* image = LoadCachedBitmap(picture);
    if (!image) return 0;
    int32_t number = 0;
    adapter->LoadTableTexture(&MenuTextureTable, name, image, &number, 1);
    if (number != 0 && alpha) {
        // The adapter's alpha call knows only its own table: go by the handle.
        ImageBuffer* a = LoadCachedBitmap(alpha);
        // Numbers start at 1 and slots at 0, so number 5 is found in slots[4].
        const TextureHandle handle = MenuTextureTable.slots[static_cast<size_t>(number - 1)];
        if (a && handle) {
            ::SetTextureAlpha(handle, a, 1);
        } else {
            // Reached when the alpha picture did not load or the slot has no handle; in the second
            // case the loaded alpha goes to no texture and is destroyed here.
            DestroyImage(a);
        }
    }
    return number;
}

// Takes the number by reference and zeroes it, so the array entry no longer names a slot that may
// be given to another texture.
void Release(RenderDeviceAdapter* adapter, int32_t& number) {
    if (number != 0) adapter->ReleaseTableTexture(&MenuTextureTable, number);
    number = 0;
}

// Deleting a null pointer does nothing, so sounds that failed to load need no test. The nulled
// pointer also keeps RestartMenuSound quiet afterwards.
void DeleteSound(SoundObject*& sound) {
    delete sound;
    sound = nullptr;
}

}  // namespace

// Either argument may be null: pictures and sounds load independently of each other.
void LoadMenuResources(RenderDeviceAdapter* adapter, SoundSystem* sound) {
    if (adapter) {
        CursorTexture = LoadWithAlpha(adapter, "Cursor", "FrontEnd\\mcursor.bmp", "FrontEnd\\mcursorA.bmp");
        char picture[64], alpha[64];
        for (int32_t s = 1; s <= BUTTON_SHEET_COUNT; ++s) {
            // Sheet 3 gives 256buttons03.bmp and 256buttons03-a.bmp. The picture's path also
            // serves as the texture's name in the table.
            std::snprintf(picture, sizeof picture, "FrontEnd\\Buttons\\256buttons%02d.bmp", s);
            std::snprintf(alpha, sizeof alpha, "FrontEnd\\Buttons\\256buttons%02d-a.bmp", s);
            ButtonSheetTextures[s] = LoadWithAlpha(adapter, picture, picture, alpha);
        }
        for (int32_t f = 1; f <= FONT_COUNT; ++f)
            FontTextures[f] = LoadWithAlpha(adapter, kFonts[f - 1].name, kFonts[f - 1].picture, kFonts[f - 1].alpha);
        for (int32_t b = 1; b < BACKGROUND_COUNT; ++b) {
            // A background that is already loaded is kept, so its surface image is not overwritten
            // and lost to FreeMenuResources.
            if (!kBackgrounds[b] || BackgroundImages[b]) continue;
            ImageBuffer* image = LoadCachedBitmap(kBackgrounds[b]);
            if (image) BackgroundImages[b] = adapter->CreateSurfaceImage(image);
        }
    }
    if (sound) {
        MenuSounds.clickOn = sound->LoadSound("FrontEnd\\SOUND\\click on.wav", 0);
        MenuSounds.clickOff = sound->LoadSound("FrontEnd\\SOUND\\click off.wav", 0);
        MenuSounds.changeOption = sound->LoadSound("FrontEnd\\SOUND\\change option.wav", 0);
        MenuSounds.menuRev = sound->LoadSound("FrontEnd\\SOUND\\menu rev.wav", 0);
        MenuSounds.type = sound->LoadSound("FrontEnd\\SOUND\\type.wav", 0);
        MenuSounds.done = sound->LoadSound("FrontEnd\\SOUND\\done.wav", 0);
        MenuSounds.back = sound->LoadSound("FrontEnd\\SOUND\\back.wav", 0);
    }
}

void FreeMenuResources(RenderDeviceAdapter* adapter) {
    DeleteSound(MenuSounds.clickOn);
    DeleteSound(MenuSounds.clickOff);
    DeleteSound(MenuSounds.changeOption);
    DeleteSound(MenuSounds.menuRev);
    DeleteSound(MenuSounds.type);
    DeleteSound(MenuSounds.done);
    DeleteSound(MenuSounds.back);
    // Sounds are deleted without an adapter, but textures and surface images can only be given
    // back through it; with none, their entries stay as they are.
    if (!adapter) return;
    for (int32_t b = 1; b < BACKGROUND_COUNT; ++b) {
        if (BackgroundImages[b]) adapter->ReleaseSurfaceImage(BackgroundImages[b]);
        BackgroundImages[b] = nullptr;
    }
    for (int32_t s = 1; s <= BUTTON_SHEET_COUNT; ++s) Release(adapter, ButtonSheetTextures[s]);
    for (int32_t f = 1; f <= FONT_COUNT; ++f) Release(adapter, FontTextures[f]);
    Release(adapter, CursorTexture);
}

void BindMenuKeys() {
    for (KeyBinding& b : g_menuBindings) BindKey(&b);
}

void UnbindMenuKeys() {
    for (KeyBinding& b : g_menuBindings) UnbindKey(&b);
}
