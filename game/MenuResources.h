// What the menus draw and play with, loaded once for the front end: the
// cursor, the 16 button sheets and the 6 fonts (each with its alpha), the
// menu backgrounds, the menu sounds, and the key bindings that drive
// MenuKeyFlags.
#pragma once

#include <cstdint>

#include "render/RenderDeviceAdapter.h"

class SoundSystem;

constexpr int32_t MENU_KEY_BINDING_COUNT = 9;

// The menus' texture numbers live in this table.
extern TextureTable MenuTextureTable;
extern int32_t CursorTexture;

// Missing pictures and sounds leave their slots empty.
void LoadMenuResources(RenderDeviceAdapter* adapter, SoundSystem* sound);
void FreeMenuResources(RenderDeviceAdapter* adapter);
void BindMenuKeys();
void UnbindMenuKeys();
