#include "launcher/gui/SkinBitmap.h"

#include "launcher/gui/CustomResourceManager.h"
#include "platform/resource/BitmapSize.h"
#include "platform/resource/ResourceModule.h"

#include <vector>

int SkinBitmapId(const platform::resource::CResourceModule* module, CCustomResourceManager* manager,
                 int entry, int* width, int* height)
{
    if (!module || !manager) return 0;
    const int id = manager->GetResourceId(entry);
    std::vector<char> bytes;
    int w = 0, h = 0;
    if (module->Read(kResourceTypeBitmap, id, bytes) != platform::resource::eResourceError::None ||
        !platform::resource::ReadBitmapSize(bytes.data(), bytes.size(), w, h))
        return 0;
    if (width) *width = w;
    if (height) *height = h;
    return id;
}

bool SkinButtonImages(const platform::resource::CResourceModule* module, CCustomResourceManager* manager,
                      int firstEntry, platform::ui::sControlImages& images)
{
    const platform::ui::sControlImages loaded{
        SkinBitmapId(module, manager, firstEntry), SkinBitmapId(module, manager, firstEntry + 1),
        SkinBitmapId(module, manager, firstEntry + 2), SkinBitmapId(module, manager, firstEntry + 3)};
    if (!loaded.normal || !loaded.hover || !loaded.pressed || !loaded.disabled) return false;
    images = loaded;
    return true;
}
