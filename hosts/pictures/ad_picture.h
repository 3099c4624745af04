#pragma once
// Sample advertisement pictures painted from small recipes (assets/host/ads/NAME.json), so the
// repository holds no picture files for the hosts' sample advertisements:
//   {"size": [690, 388], "top": [60, 70, 120], "bottom": [235, 150, 90],
//    "stripes": [255, 255, 255, 30], "emblem": "target", "emblemColor": [255, 230, 160],
//    "border": 6, "borderColor": [255, 255, 255]}
// size: [width, height] 8..1024 (required); top, bottom: the vertical gradient's colours (0..255
// sRGB, optional alpha; default a dark grey); stripes: diagonal bands of this colour (none by
// default); emblem: "none", "target", "star" or "crate" in the middle; border: pixels 0..64.
// A "comment" key is allowed.
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/web.h"

namespace hosts {

/// The picture a recipe describes (RGBA, rows top to bottom; the same recipe gives the same
/// bytes). Throws rd::DataError "key: reason" for unknown keys and bad values.
rd::Texture paintAdPicture(const rd::json& recipe);

/// The picture as a PNG file's bytes. Throws rd::DataError when it cannot be encoded.
std::vector<std::uint8_t> adPicturePng(const rd::Texture& picture);

}  // namespace hosts
