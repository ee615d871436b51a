#pragma once

// The pixel layouts the filters, the blur and the scalers work on: the four
// formats of 8-bit channels.

#include "image/format.h"

struct plain_layout_t {
  int bytes;    // bytes per pixel, 1 or 4
  int channels; // channels processed; bgr leaves its fourth byte out
};

// False for every format but grayscale, alpha, bgr and bgra.
inline bool GetPlainLayout(format_e _format, plain_layout_t& _layout)
{
  switch (_format) {
    case format_e::grayscale:
    case format_e::alpha:
      _layout = {1, 1};
      return true;
    case format_e::bgr:
      _layout = {4, 3};
      return true;
    case format_e::bgra:
      _layout = {4, 4};
      return true;
    default:
      return false;
  }
}
