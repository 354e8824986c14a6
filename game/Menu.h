// The menu framework: the screen table, going from screen to screen, the
// menu item record and its 29 types, bitmap-font text, button sprites, and
// the per-step pointer and text input of every front-end page. Everything is
// placed on a virtual 640 x 480 screen.
#pragma once

#include <cstddef>
#include <cstdint>

struct RenderContext;
struct ScreenQuad;
struct SurfaceImage;
class SoundObject;

constexpr int32_t MENU_ITEM_END = 0;
constexpr int32_t MENU_ITEM_TYPE_COUNT = 29;
constexpr int32_t SCREEN_COUNT = 23;
constexpr int32_t BACKGROUND_COUNT = 7;
constexpr int32_t FONT_COUNT = 6;
constexpr int32_t BUTTON_SHEET_COUNT = 16;
constexpr int32_t BUTTON_SPRITE_COUNT = 49;
constexpr int32_t GLYPH_FIRST = 32;
constexpr int32_t GLYPH_LAST = 179;
constexpr int32_t TEXT_QUADS_PER_LINE = 64;
constexpr int32_t TEXT_ENTRY_BUFFER_SIZE = 128;
// Room for the "_" and the terminator.
constexpr int32_t TEXT_ENTRY_MAX_LENGTH = TEXT_ENTRY_BUFFER_SIZE - 2;

// Quad depths.
constexpr float MENU_DEPTH_TEXT = 0.5f;
constexpr float MENU_DEPTH_BUTTON = 0.9f;
constexpr float MENU_DEPTH_BAR = 0.7f;
constexpr float MENU_DEPTH_CURSOR = 0.0f;

// Item state bits and flag bits.
constexpr int32_t ITEM_HELD = 1;
constexpr int32_t ITEM_ACTIVATED = 2;
constexpr int32_t ITEM_HIDDEN = 1;
constexpr int32_t ITEM_LATCHING = 2;
constexpr int32_t ITEM_VALUE_FIXED = 4;
constexpr int32_t ITEM_SMALL_FONT = 8;

struct MenuItem;
using MenuItemDraw = void (*)(RenderContext* context, MenuItem* item);

struct MenuItem {
    int32_t type = MENU_ITEM_END;
    int32_t x = 0, y = 0;
    int32_t labelTextId = 0;
    MenuItemDraw draw = nullptr;
    int32_t state = 0;
    int32_t flags = 0;
    // A string, or for the list types 13, 16, 21 and 29 a null-ended array of them.
    const void* text = nullptr;
    float range = 0.0f;  // 0: no value
    float value = 0.0f;
    float scrollTop = 0.0f;
    float hit[4] = {};   // x0, y0, x1, y1 in screen fractions
    float rows[4] = {};
    float columnsPerUnit = 0.0f, rowsPerUnit = 0.0f;
    int32_t clickedColumn = 0, clickedRow = 0;
    int32_t barLeft = 0, barRight = 0;
    float grabX = 0.0f, grabY = 0.0f;
};

struct ScreenDef {
    int32_t background;
    MenuItem* items;
    void (*update)(int32_t stepMs);
    void (*draw)(RenderContext* context);
    void (*enter)();
    void (*leave)();
};

struct TextEntryState {
    char buffer[TEXT_ENTRY_BUFFER_SIZE];
    int32_t length;
    int32_t maxLength;  // held to TEXT_ENTRY_MAX_LENGTH when typing
    int32_t target;     // which field a screen is filling
};

// MenuKeyFlags, by index.
constexpr int32_t MENU_KEY_MOUSE = 0;
constexpr int32_t MENU_KEY_ESC = 1;
constexpr int32_t MENU_KEY_UP = 2;
constexpr int32_t MENU_KEY_DOWN = 3;
constexpr int32_t MENU_KEY_LEFT = 4;
constexpr int32_t MENU_KEY_RIGHT = 5;
constexpr int32_t MENU_KEY_RETURN = 6;  // Return and keypad Enter
constexpr int32_t MENU_KEY_DELETE = 7;
constexpr int32_t MENU_KEY_COUNT = 8;

struct MenuSoundSet {
    SoundObject* clickOn = nullptr;
    SoundObject* clickOff = nullptr;
    SoundObject* changeOption = nullptr;
    SoundObject* menuRev = nullptr;
    SoundObject* type = nullptr;
    SoundObject* done = nullptr;
    SoundObject* back = nullptr;
};

struct ButtonSprite {
    int32_t sheet;  // 1-16
    float left, top, right, bottom;  // pixels of the 256 x 256 sheet
};

extern ScreenDef Screens[SCREEN_COUNT];
extern SurfaceImage* BackgroundImages[BACKGROUND_COUNT];
extern const ButtonSprite ButtonSprites[BUTTON_SPRITE_COUNT];
// Texture numbers (0 = none: untextured quads) of fonts 1-6 and sheets 1-16.
extern int32_t FontTextures[FONT_COUNT + 1];
extern int32_t ButtonSheetTextures[BUTTON_SHEET_COUNT + 1];
extern MenuSoundSet MenuSounds;

extern ScreenDef* CurrentScreen;
extern MenuItem* CurrentItems;
extern SurfaceImage* CurrentBackground;
extern int32_t MenuInputMode;
extern int32_t MenuCursorX, MenuCursorY;
extern MenuItem* ActiveItem;
extern TextEntryState TextEntry;
extern int32_t MenuKeyFlags[MENU_KEY_COUNT];
// The left button as the previous step saw it.
extern int32_t MenuPreviousMouse;

// Where the menu's quads go: the texture is set on the context's adapter and
// the quads drawn. Tests put a recorder here.
using MenuQuadOutput = void (*)(RenderContext* context, int32_t texture, const ScreenQuad* quads, int32_t count);
extern MenuQuadOutput MenuQuadsOut;
void DrawMenuQuads(RenderContext* context, int32_t texture, const ScreenQuad* quads, int32_t count);

// A screen's record by number; none outside the table.
ScreenDef* GetScreen(int32_t screen);
void GotoScreen(int32_t screen);
void LeaveScreen();
// The framework's state as at start-up (no screen, mode 1, cursor centred).
void ResetMenuFramework();

// Texture rectangle of a glyph code (false for codes without a glyph).
bool GetGlyphRect(int32_t font, int32_t code, float out[4]);
void DrawFontText(RenderContext* context, int32_t x, int32_t y, const char* text, int32_t font, int32_t centred,
                  int32_t lineLimit);
void DrawButton(RenderContext* context, int32_t x, int32_t y, int32_t sprite, float* outRect, uint32_t colour,
                int32_t width, int32_t height);
void DrawMenuItem(RenderContext* context, MenuItem* item);
void DrawMenuCursor(RenderContext* context, int32_t cursorTexture);
void MenuInput(int32_t stepMs);
// Starts typing into a field: the buffer shows the text and "_".
void StartTextEntry(MenuItem* item, const char* text, int32_t maxLength, int32_t mode, int32_t target);
