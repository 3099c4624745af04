#pragma once
// The host's advertising and account services, one static operation each. Every operation logs
// its name, asks the host activity and returns at once: a missing host, a method the host lacks
// or an error inside the host leaves only the log line, so callers never learn whether the host
// acted. Main thread only; the host call blocks until the host method returns.
#include <string>

class AdvertisingSystem {
public:
    AdvertisingSystem() = delete;

    static void ADCountDown();
    static void ADShowTable();
    static void ADShowSceneNative();
    static void ADShowNative();
    static void ADShowPop();
    static void ADShowQuit();
    /// Logs "ADShowMoreExciting" but calls the host method "ADMoreExciting".
    static void ADShowMoreExciting();
    static void ADShowMobileType();
    /// A rewarded advertisement; the host grants `award` by calling the operation it names.
    static void ADShowAward(const std::string& award);
    static void ADYinSiZhengCe();
    static void ADLogout();
};
