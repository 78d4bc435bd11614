// The picture box: a window of our own class that shows a decoded JPEG scaled to fit,
// keeping its proportions, centred on the field colour.
#pragma once

#include <string_view>

#include "platform/win32/wide.h"

namespace tv::app {

extern const wchar_t kPictureBoxClass[];
void RegisterPictureBoxClass();

// Shows the JPEG file `jpeg`; data that does not decode clears the picture. False then.
bool SetPictureJpeg(HWND box, std::string_view jpeg);
bool HasPicture(HWND box);

}  // namespace tv::app
