#pragma once
// The native-ad message the host sends as JSON; key names equal field names (the wire format).
// A key that is absent leaves its field at the default.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect.h"

struct JCLADConfig {
    RD_RECORD(JCLADConfig)
    /// A click on the close background counts as a click on the advertisement.
    bool closeBgBtn = false;
    /// The close button is drawn visibly; otherwise it is fully transparent.
    bool isTest = false;
    /// A click on the text group counts as a click on the advertisement.
    bool isTextBtn = false;
    /// Canvas units.
    int closeBtnWidth = 0;
    int closeBtnHeight = 0;
    /// The close button's anchored position is (closePosX, -closePosY).
    int closePosX = 0;
    int closePosY = 0;
};

struct JCLNaviteAdItem {
    RD_RECORD(JCLNaviteAdItem)
    std::string adId;
    std::string title;
    std::string desc;
    std::string source;
    /// The mini icon advertisement's picture address.
    std::string icon;
    std::vector<std::string> imgUrlList;
    std::vector<std::string> videoUrlList;
    std::vector<std::string> videoRatio;
    std::string logoUrl;
    std::string clickBtnTxt;
    int creativeType = 0;
    int interactionType = 0;
};

struct JCLIconAd {
    RD_RECORD(JCLIconAd)
    /// 2: the mini picture; anything else the native layout.
    int type = 0;
    /// "left", "right"; anything else centres.
    std::string horizontal;
    /// "top", "bottom"; anything else centres.
    std::string vertical;
    /// Offsets from that edge in canvas units.
    int horizontal_num = 0;
    int vertical_num = 0;
};

struct JCLNaviteAdData {
    RD_RECORD(JCLNaviteAdData)
    /// Only the first is used.
    std::vector<JCLNaviteAdItem> adList;
    /// 200: an advertisement is delivered.
    int code = 0;
    JCLADConfig config;
    JCLIconAd icon;

    /// Reads the host's text; nullopt when it is not a JSON object. Unknown keys and nulls are
    /// ignored at every depth; a value of the wrong type leaves its field at the default.
    static std::optional<JCLNaviteAdData> read(std::string_view text);
};
