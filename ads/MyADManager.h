#pragma once
// The one place screens ask for advertisements: typed requests (ShowAD) go as channel commands
// and can report a video's result; the shortcuts call the advertising bridge directly.
#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/reflect.h"
#include "game_state/Singleton.h"

namespace rd {
class Scene;
}

enum class MyAdType : std::int32_t {
    ADShowVideo = 0,
    ADInterstitial = 1,
    ADShowNative = 2,
    ADShowQuit = 3,
    YinSiZhengCe = 4,
    ADLogout = 5,
    Alert = 6,
    MoreExciting = 7,
};
RD_ENUM_NAMES(MyAdType, {MyAdType::ADShowVideo, "ADShowVideo"}, {MyAdType::ADInterstitial, "ADInterstitial"},
              {MyAdType::ADShowNative, "ADShowNative"}, {MyAdType::ADShowQuit, "ADShowQuit"},
              {MyAdType::YinSiZhengCe, "YinSiZhengCe"}, {MyAdType::ADLogout, "ADLogout"},
              {MyAdType::Alert, "Alert"}, {MyAdType::MoreExciting, "MoreExciting"})

/// The parameters of a typed request: a list of values of any kind (texts, bools, numbers, a
/// `std::function<void(bool)>` result listener, none), or no list at all.
using AdParms = std::optional<std::vector<std::any>>;

class MyADManager : public Singleton<MyADManager> {
public:
    /// The type of the last typed request (also a value outside the enumeration).
    MyAdType CurrentAdType = MyAdType::ADShowVideo;

    /// A typed request. Video: parms [parameter text, test flag, result listener] (fewer than
    /// three fail before anything is sent). Native: [parameter, optional test flag]. Alert:
    /// [message]. Host failures reach the caller.
    void ShowAD(MyAdType adType, const AdParms& parms = std::nullopt);

    void ShowAd101();
    void ShowAd103();
    void ShowAd105();
    void ShowAD105Test();
    void ShowAd106();
    void ShowAd108();
    void ShowADInterstitialTest();
    void ShowQuit();
    void ShowYszc();
    void ShowADLogout();
    /// Does nothing.
    void ShowAdByRandom();

    /// Runs after every scene load; does nothing.
    void AtferSceneLoad(rd::Scene& arg0, int arg1);

    /// The text form of a parameter value ("True"/"False" for bools, "" for none).
    static std::string textOf(const std::any& value);

private:
    /// Asks the host to show "广告获取错误！" when a video failed.
    void videoResult(bool ok);
};
