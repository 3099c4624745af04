/*
 * Maps the host's native-ad JSON onto nested records. Each describe ties key names to members, and
 * read parses the text and has fillRecord apply those ties. JCLNaviteAdData holds the other three
 * records through adList, config and icon, so a single fillRecord call covers the whole message.
 */
#include "ads/JCLNaviteAdData.h"

#include "engine/json.h"

void JCLADConfig::describe(rd::Describe<JCLADConfig>& d) {
    // The quoted names are the keys the host sends, so renaming a member must leave its string
    // unchanged.
    d.field("closeBgBtn", &JCLADConfig::closeBgBtn)
        .field("isTest", &JCLADConfig::isTest)
        .field("isTextBtn", &JCLADConfig::isTextBtn)
        .field("closeBtnWidth", &JCLADConfig::closeBtnWidth)
        .field("closeBtnHeight", &JCLADConfig::closeBtnHeight)
        .field("closePosX", &JCLADConfig::closePosX)
        .field("closePosY", &JCLADConfig::closePosY);
}

void JCLNaviteAdItem::describe(rd::Describe<JCLNaviteAdItem>& d) {
    d.field("adId", &JCLNaviteAdItem::adId)
        .field("title", &JCLNaviteAdItem::title)
        .field("desc", &JCLNaviteAdItem::desc)
        .field("source", &JCLNaviteAdItem::source)
        .field("icon", &JCLNaviteAdItem::icon)
        .field("imgUrlList", &JCLNaviteAdItem::imgUrlList)
        .field("videoUrlList", &JCLNaviteAdItem::videoUrlList)
        .field("videoRatio", &JCLNaviteAdItem::videoRatio)
        .field("logoUrl", &JCLNaviteAdItem::logoUrl)
        .field("clickBtnTxt", &JCLNaviteAdItem::clickBtnTxt)
        .field("creativeType", &JCLNaviteAdItem::creativeType)
        .field("interactionType", &JCLNaviteAdItem::interactionType);
}

void JCLIconAd::describe(rd::Describe<JCLIconAd>& d) {
    d.field("type", &JCLIconAd::type)
        .field("horizontal", &JCLIconAd::horizontal)
        .field("vertical", &JCLIconAd::vertical)
        .field("horizontal_num", &JCLIconAd::horizontal_num)
        .field("vertical_num", &JCLIconAd::vertical_num);
}

void JCLNaviteAdData::describe(rd::Describe<JCLNaviteAdData>& d) {
    d.field("adList", &JCLNaviteAdData::adList)
        .field("code", &JCLNaviteAdData::code)
        .field("config", &JCLNaviteAdData::config)
        .field("icon", &JCLNaviteAdData::icon);
}

std::optional<JCLNaviteAdData> JCLNaviteAdData::read(std::string_view text) {
    auto j = rd::parseJson(text);
    if (!j) return std::nullopt;
    JCLNaviteAdData data;
    // The record is local until it is complete: if filling fails, it is discarded and the caller
    // gets nullopt, the same result as for text that does not parse.
    if (!rd::fillRecord(*j, data)) return std::nullopt;
    return data;
}
