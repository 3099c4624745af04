/*
 * Defines the channel and platform values and the record that carries them with the channel
 * switches. The enum name tables let channel_description turn the host's text into values, and
 * ClientIdeMessage then builds one ChannelObj from its own fields for the listener.
 */
#pragma once
// The channel description the host sends ("callChannel"), as handed to a channel listener.
#include <cstdint>
#include <string>

#include "engine/reflect.h"

// The numbers are part of the host's format as well: "5" is read as test, just like the text
// "test". A number is cast without a range check, so a value may have no name here.
enum class Channel : std::int32_t {
    Null = 0,
    vivo = 1,
    huawei = 2,
    huawei_o = 3,
    huawei_blank = 4,
    test = 5,
    xiaomi = 6,
    oppo = 7,
    vivo_rpk = 8,
    vivo_o_rpk = 9,
    oppo_rpk = 10,
    oppo_o_rpk = 11,
    xiaomi_rpk = 12,
    xiaomi_o_rpk = 13,
    huawei_rpk = 14,
    huawei_o_rpk = 15,
    wx = 16,
    other = 17,
};
RD_ENUM_NAMES(Channel, {Channel::Null, "Null"}, {Channel::vivo, "vivo"}, {Channel::huawei, "huawei"},
              {Channel::huawei_o, "huawei_o"}, {Channel::huawei_blank, "huawei_blank"},
              {Channel::test, "test"}, {Channel::xiaomi, "xiaomi"}, {Channel::oppo, "oppo"},
              {Channel::vivo_rpk, "vivo_rpk"}, {Channel::vivo_o_rpk, "vivo_o_rpk"},
              {Channel::oppo_rpk, "oppo_rpk"}, {Channel::oppo_o_rpk, "oppo_o_rpk"},
              {Channel::xiaomi_rpk, "xiaomi_rpk"}, {Channel::xiaomi_o_rpk, "xiaomi_o_rpk"},
              {Channel::huawei_rpk, "huawei_rpk"}, {Channel::huawei_o_rpk, "huawei_o_rpk"},
              {Channel::wx, "wx"}, {Channel::other, "other"})

enum class Platform : std::int32_t { Android = 0, Ios = 1, WebGL = 2, Rpk = 3, Ohter = 4, Pc = 5, Null = 6 };
// Matching is exact, so the spelling "Ohter" is what a description must contain. Null is 6 while 0
// is Android, so a zeroed Platform does not mean unset.
RD_ENUM_NAMES(Platform, {Platform::Android, "Android"}, {Platform::Ios, "Ios"}, {Platform::WebGL, "WebGL"},
              {Platform::Rpk, "Rpk"}, {Platform::Ohter, "Ohter"}, {Platform::Pc, "Pc"},
              {Platform::Null, "Null"})

/// A plain record built for each delivery; it belongs to the listener that receives it.
class ChannelObj {
public:
    ChannelObj() = default;
    // Platform comes second and showLogout precedes showExit; the six neighbouring flags convert
    // silently, so a swapped pair at a call site would still compile.
    ChannelObj(Channel initChannel, Platform platform, std::string mail, bool moreGames, bool ysclBtn,
               bool showMail, bool showAdIcon, bool showLogout, bool showExit)
        : initChannel(initChannel),
          mail(std::move(mail)),
          moreGames(moreGames),
          ysclBtn(ysclBtn),
          showMail(showMail),
          showAdIcon(showAdIcon),
          showLogout(showLogout),
          showExit(showExit),
          platform(platform) {}

    Channel initChannel = Channel::Null;
    std::string mail;
    bool moreGames = false;
    bool ysclBtn = false;
    bool showMail = false;
    bool showAdIcon = false;
    bool showLogout = false;
    bool showExit = false;
    Platform platform = Platform::Null;
};
