#pragma once
// Pieces the two native-ad canvases share: the picture download, the close button's looks, the
// layout by creative type.
#include <functional>
#include <string>
#include <vector>

#include "ads/JCLNaviteAdData.h"
#include "engine/ui.h"

namespace native_ad {

/// Downloads a picture into an image (a timed routine). `full` selects the full canvas's
/// detailed log lines; the icon canvas logs only failures, at error level.
rd::Routine downloadPicture(std::string url, rd::Ref<rd::Image> image, bool full);

/// Size, position and colour of the close button from the configuration.
void setCloseButton(rd::Image& button, const JCLADConfig& config);

/// Clears the picture; the image is not drawn until a picture is set again.
void clearPicture(const rd::Ref<rd::Image>& image);

/// The picture slots of one layout.
struct Slots {
    rd::Ref<rd::SceneObject> imageGroup;
    rd::Ref<rd::Image> image;
    rd::Ref<rd::SceneObject> smallGroup;
    rd::Ref<rd::Image> smallImage;
    rd::Ref<rd::SceneObject> threeGroup;
    std::vector<rd::Ref<rd::Image>> threeImages;
    rd::Ref<rd::SceneObject> videoGroup;
    rd::Ref<rd::Image> video;
};

/// Starts one download routine of a picture into an image.
using Download = std::function<void(const std::string& url, const rd::Ref<rd::Image>& image)>;

/// Lays the advertisement out by its creative type (`full`: the full canvas's three-picture
/// layout); false when the showing ends here.
bool layOut(const JCLNaviteAdItem& item, const Slots& slots, bool full, const Download& download);

}  // namespace native_ad
