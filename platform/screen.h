#pragma once

// The size of the primary display's desktop in pixels; false (and 0 x 0)
// when there is no display to ask.
bool GetScreenSize(int& _width, int& _height);
