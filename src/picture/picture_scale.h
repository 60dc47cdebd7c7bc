#pragma once
// How the text area is scaled into a picture of any size: the modes a player
// picks from, one rule for every frontend that draws the picture itself.

namespace vorpax {

enum class ScaleMode {
  Fit,        // the largest 4:3 area that fits, sharp at any size
  Whole,      // the largest whole multiple of 640 x 480 that fits
  Scanlines,  // as Fit, the bottom third of each text pixel row at half brightness
};

}  // namespace vorpax
