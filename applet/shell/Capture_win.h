// Captures of the LCD picture: soft button 2 names a file in the Pictures
// folder; the ticks that show its name answer with the frame to write there.
#pragma once
#include <cstdint>
#include <string_view>

#include "applet/lcd/LcdFrame.h"

// Chooses the capture's path from the local time of the press and starts
// the core's one-second notice; nothing when the Pictures folder is unknown
// or missing.
void StartCapture();

// Writes frame (the picture as sent, without the notice) as a bitmap file
// under path, unless a file of that name exists.
void WriteCapture(const TLcdFrame& frame, std::string_view path);
