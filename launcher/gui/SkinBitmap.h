#pragma once
// A skin bitmap named by its resource manager entry: the resource id when the module holds a bitmap
// of a size the window can draw. The windows keep only ids; a drawing back end reads the bitmap
// from the same module.
#include "platform/ui/Window.h"

class CCustomResourceManager;
namespace platform::resource
{
class CResourceModule;
}

// The bitmap's resource id, or 0 when the module lacks a readable bitmap for the entry. width and
// height, when given, receive its size.
int SkinBitmapId(const platform::resource::CResourceModule* module, CCustomResourceManager* manager,
                 int entry, int* width = nullptr, int* height = nullptr);

// The images of a button whose group of four starts at firstEntry (normal, hover, pressed,
// disabled). False, with images unchanged, when one of them is missing.
bool SkinButtonImages(const platform::resource::CResourceModule* module, CCustomResourceManager* manager,
                      int firstEntry, platform::ui::sControlImages& images);
