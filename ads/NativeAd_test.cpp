/*
 * Checks the native-ad path from JSON text to the visible canvas: lenient parsing, layout by
 * creative type, button reports, scaling and icon placement. The helpers build canvases by hand
 * and wire their fields, and `ad()` makes the data handed to `showNativeAD`. Tests then compare
 * active objects, the `num` download counter and the commands recorded in `w.calls`. Downloads
 * count as soon as they are started, so no test waits for a picture. The last test goes through
 * the receiver instead, starting with a scene that has no canvas.
 */
#include "ads/ADCanvasIconInfo.h"
#include "ads/ADCanvasInfo.h"
#include "ads/JCLNaviteAdData.h"
#include "ads/ads_test_support.h"
#include "engine/input.h"

using namespace ads_test;

namespace {

// Objects start inactive unless asked otherwise, so a group found active later was switched on by
// the layout and not by this setup.
rd::SceneObject& child(rd::Engine& e, rd::SceneObject& parent, const char* name, bool active = false) {
    auto& o = e.createObject(name, &parent);
    o.addComponent<rd::RectTransform>();
    o.setActive(active);
    return o;
}
rd::Image& image(rd::Engine& e, rd::SceneObject& parent, const char* name) {
    return child(e, parent, name, true).addComponent<rd::Image>();
}
rd::Text& text(rd::Engine& e, rd::SceneObject& parent, const char* name) {
    return child(e, parent, name, true).addComponent<rd::Text>();
}

// Builds the scene the full canvas expects, with the groups as direct children of `NativeAd`
// because the layout test looks them up there by name. `threeSlots` limits how many pictures a
// three-picture advertisement can place.
ADCanvasInfo& fullCanvas(rd::Engine& e, int threeSlots = 3) {
    auto& root = e.createObject("ADCanvas");
    root.addComponent<rd::Canvas>();
    root.addComponent<rd::CanvasScaler>();
    auto& c = root.addComponent<ADCanvasInfo>();
    auto& ad = child(e, root, "NativeAd");
    c.NativeAd = &ad;
    c.AdImageGroup = &child(e, ad, "ImageGroup");
    c.AdImage = &image(e, *c.AdImageGroup.get(), "Image");
    c.AdTextGroup = &child(e, ad, "TextGroup", true);
    c.AdSmallGroup = &child(e, ad, "SmallGroup");
    c.AdSmallImage = &image(e, *c.AdSmallGroup.get(), "Image");
    c.AdThreeGroup = &child(e, ad, "ThreeGroup");
    // The full layout also loads the first picture into the group's own image and requires that
    // component, so it can't be left out.
    c.AdThreeGroup->addComponent<rd::Image>();
    for (int i = 0; i < threeSlots; ++i) c.AdThreeImages.push_back(&image(e, *c.AdThreeGroup.get(), "Slot"));
    c.AdVideoGroup = &child(e, ad, "VideoGroup");
    c.Advideo = &image(e, *c.AdVideoGroup.get(), "Video");
    // `Func()` requires a player on the same object as the video image.
    c.Advideo->object().addComponent<rd::VideoPlayer>();
    c.AdCloseBtn = &image(e, ad, "Close");
    c.AdCloseIcon = &child(e, ad, "CloseIcon", true);
    c.AdBtn = &child(e, ad, "Btn", true);
    c.AdBtnText = &text(e, *c.AdBtn.get(), "Text");
    c.AdSourceText = &text(e, ad, "Source");
    c.AdTitle = &text(e, ad, "Title");
    return c;
}

ADCanvasIconInfo& iconCanvas(rd::Engine& e) {
    auto& root = e.createObject("ADIconCanvas");
    root.addComponent<rd::Canvas>();
    auto& c = root.addComponent<ADCanvasIconInfo>();
    auto& group = child(e, root, "Icon_NativeGroup");
    c.Icon_NativeGroup = &group;
    c.Icon_miniAD = &child(e, group, "Mini");
    // The mini and native blocks get different sizes, 100 by 100 here and 300 by 200 below.
    c.Icon_miniAD->getComponent<rd::RectTransform>()->sizeDelta = {100, 100};
    c.Icon_miniAdImage = &image(e, *c.Icon_miniAD.get(), "Image");
    c.Icon_miniAdCloseBtn = &image(e, *c.Icon_miniAD.get(), "Close");
    c.Icon_NativeAd = &child(e, group, "NativeAd");
    c.Icon_NativeAd->getComponent<rd::RectTransform>()->sizeDelta = {300, 200};
    c.Icon_AdImageGroup = &child(e, *c.Icon_NativeAd.get(), "ImageGroup");
    c.Icon_AdImage = &image(e, *c.Icon_AdImageGroup.get(), "Image");
    c.Icon_AdSmallGroup = &child(e, *c.Icon_NativeAd.get(), "SmallGroup");
    c.Icon_AdSmallImage = &image(e, *c.Icon_AdSmallGroup.get(), "Image");
    c.Icon_AdThreeGroup = &child(e, *c.Icon_NativeAd.get(), "ThreeGroup");
    // One slot is enough, since the icon layout puts only the first picture into the first slot.
    c.Icon_AdThreeImages.push_back(&image(e, *c.Icon_AdThreeGroup.get(), "Slot"));
    c.Icon_AdVideoGroup = &child(e, *c.Icon_NativeAd.get(), "VideoGroup");
    c.Icon_Advideo = &image(e, *c.Icon_AdVideoGroup.get(), "Video");
    c.Icon_AdCloseBtn = &image(e, *c.Icon_NativeAd.get(), "Close");
    c.Icon_AdSourceText = &text(e, *c.Icon_NativeAd.get(), "Source");
    c.Icon_AdTitle = &text(e, *c.Icon_NativeAd.get(), "Title");
    return c;
}

// Builds data with a single advertisement. The configuration and icon settings keep their defaults
// unless a test changes them afterwards.
JCLNaviteAdData ad(int creativeType, std::vector<std::string> urls, int code = 200) {
    JCLNaviteAdData d;
    d.code = code;
    JCLNaviteAdItem item;
    item.adId = "ad1";
    item.title = "Title";
    item.source = "Source";
    item.clickBtnTxt = "Get";
    item.creativeType = creativeType;
    item.imgUrlList = std::move(urls);
    d.adList.push_back(item);
    return d;
}

// An address nothing answers on: downloads end with an error, which is all these tests need.
const std::string kUrl = "http://127.0.0.1:9/a.png";

}  // namespace

TEST(JCLNaviteAdData, ReadsNestedRecordsLeniently) {
    auto d = JCLNaviteAdData::read(R"({
        "code": 200.0, "extra": {"x": 1}, "config": {"isTest": true, "closeBtnWidth": 40.0, "more": null},
        "icon": {"type": 2, "horizontal": "left", "unknown": [1]},
        "adList": [{"adId": "a", "creativeType": 7, "imgUrlList": ["u"], "newKey": 5, "title": null,
                    "interactionType": 1.0}, null, {"adId": "b", "creativeType": "seven"}]})");
    ASSERT_TRUE(d);
    // A whole number written as 200.0 is accepted for an integer field; further down, 2.5 is not
    // and leaves the field at 0.
    EXPECT_EQ(d->code, 200);
    EXPECT_TRUE(d->config.isTest);
    EXPECT_EQ(d->config.closeBtnWidth, 40);
    EXPECT_EQ(d->icon.type, 2);
    EXPECT_EQ(d->icon.horizontal, "left");
    // The list has three entries, but the null one is dropped rather than kept as an empty
    // advertisement.
    ASSERT_EQ(d->adList.size(), 2u);
    EXPECT_EQ(d->adList[0].adId, "a");
    EXPECT_EQ(d->adList[0].creativeType, 7);
    EXPECT_EQ(d->adList[0].interactionType, 1);
    EXPECT_EQ(d->adList[0].imgUrlList, std::vector<std::string>{"u"});
    // A bad value fails at its key only.
    EXPECT_EQ(d->adList[1].adId, "b");
    // The text "seven" is no number, so the type keeps its default of 0 while the id beside it is
    // still read.
    EXPECT_EQ(d->adList[1].creativeType, 0);

    EXPECT_FALSE(JCLNaviteAdData::read("not json"));
    // Valid JSON is not enough: the outermost value must be an object, so an array gives no
    // result.
    EXPECT_FALSE(JCLNaviteAdData::read("[1]"));
    EXPECT_FALSE(JCLNaviteAdData::read(""));
    auto odd = JCLNaviteAdData::read(R"({"code": 2.5, "adList": {"a": 1}, "config": 3})");
    // Wrong kinds inside the object don't reject the whole record: a number for the configuration
    // and an object for the list still give a result.
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->code, 0);
    EXPECT_TRUE(odd->adList.empty());
}

TEST(ADCanvasInfo, LayoutsByCreativeType) {
    struct Case {
        int type;
        std::vector<std::string> urls;
        const char* group;  // the group shown, or nullptr
        bool shown;         // root shown and reported
        int downloads;
    };
    // Every filled slot starts two downloads. Type 8 adds one for the group's own image, so two
    // addresses give 1 + 2 × 2 = 5. Four addresses with three slots give 1 + 3 × 2 = 7, then the
    // fourth finds no slot and the layout ends before its group or the root is shown. Type 107
    // with an empty address shows the root without a picture, whereas type 3 with an empty address
    // ends the showing. Types 5, 105 and 42 take the default branch and show texts only.
    std::vector<Case> cases = {
        {2, {kUrl}, "ImageGroup", true, 2}, {104, {kUrl}, "ImageGroup", true, 2},
        {3, {""}, nullptr, false, 0},       {2, {}, nullptr, false, 0},
        {6, {kUrl}, "VideoGroup", true, 2}, {109, {""}, nullptr, false, 0},
        {7, {kUrl}, "SmallGroup", true, 2}, {107, {""}, nullptr, true, 0},
        {7, {}, nullptr, false, 0},         {8, {kUrl, kUrl}, "ThreeGroup", true, 5},
        {108, {}, nullptr, false, 0},       {8, {kUrl, kUrl, kUrl, kUrl}, nullptr, false, 7},
        {5, {}, nullptr, true, 0},          {105, {kUrl}, nullptr, true, 0},
        {42, {}, nullptr, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        World w;
        w.receiver();
        auto& canvas = fullCanvas(w.e);
        canvas.showNativeAD(ad(c.type, c.urls));
        for (const char* g : {"ImageGroup", "VideoGroup", "SmallGroup", "ThreeGroup"}) {
            bool expected = c.group && std::string(c.group) == g;
            EXPECT_EQ(canvas.NativeAd->transform().find(g)->object().activeSelf(), expected) << g;
        }
        EXPECT_EQ(canvas.NativeAd->activeSelf(), c.shown);
        // The count includes downloads started before a layout gave up, hence 7 in a row that
        // shows nothing.
        EXPECT_EQ(canvas.num, c.downloads);
        EXPECT_EQ(w.calls, (c.shown ? std::vector<Call>{{"reportAdShow", {"ad1"}}} : std::vector<Call>{}));
        // The texts are filled in even when the layout fails and the root stays hidden.
        EXPECT_EQ(canvas.AdTitle->text, "Title");
        EXPECT_EQ(canvas.AdBtnText->text, "Get");
    }
}

TEST(ADCanvasInfo, ACodeOtherThan200ResetsAndKeepsTheRoot) {
    World w;
    w.receiver();
    auto& canvas = fullCanvas(w.e);
    canvas.showNativeAD(ad(2, {kUrl}));
    // Forgets the report of the first showing, so that the empty list below speaks for the
    // rejected data alone.
    w.calls.clear();
    canvas.showNativeAD(ad(2, {kUrl}, 201));
    // Code 201 clears the contents but does not hide the root that the first showing opened.
    EXPECT_TRUE(canvas.NativeAd->activeSelf());
    EXPECT_FALSE(canvas.AdImageGroup->activeSelf());
    EXPECT_EQ(canvas.AdTitle->text, "");
    EXPECT_TRUE(w.calls.empty());
    // A slot without its picture is not drawn (it would show as a white block).
    EXPECT_FALSE(canvas.AdImage->enabled());
    for (auto& slot : canvas.AdThreeImages) EXPECT_FALSE(slot->enabled());
}

TEST(ADCanvasInfo, CloseButtonClicksAndReports) {
    World w;
    w.receiver();
    auto& canvas = fullCanvas(w.e);
    // Without an id, clicks and downloads only log.
    canvas.clickNativeBtn();
    canvas.onNativeDownload();
    EXPECT_TRUE(w.calls.empty());

    // Type 5 shows texts only, so no downloads play a part here.
    auto data = ad(5, {});
    data.config = {.closeBgBtn = false,
                   .isTest = true,
                   .isTextBtn = true,
                   .closeBtnWidth = 40,
                   .closeBtnHeight = 30,
                   .closePosX = 10,
                   .closePosY = 20};
    canvas.showNativeAD(data);
    auto* rect = canvas.AdCloseBtn->object().getComponent<rd::RectTransform>();
    EXPECT_EQ(rect->sizeDelta, glm::vec2(40, 30));
    // The configured height is negated: a `closePosY` of 20 becomes -20, while the x value is
    // taken as it is.
    EXPECT_EQ(rect->anchoredPosition, glm::vec2(10, -20));
    // The colour is stored unclamped, so the raw numbers are compared. Only alpha depends on
    // `isTest`: 120 with it, 0 without, as the second showing checks.
    EXPECT_EQ(canvas.AdCloseBtn->color, glm::vec4(0, 255, 34, 120));
    w.calls.clear();
    canvas.clickNativeCloseBg();  // closeBgBtn false: only logs
    EXPECT_TRUE(w.calls.empty());
    EXPECT_TRUE(w.log.contains(rd::LogLevel::Info, "点击关闭"));
    // `isTextBtn` is on, so a click on the text sends the same report as a click on the
    // advertisement itself.
    canvas.clickNativeTextGroup();
    canvas.onNativeDownload();
    EXPECT_EQ(w.calls, (std::vector<Call>{{"reportAdClick", {"ad1"}}, {"startDownload", {"ad1"}}}));

    data.config.closeBgBtn = true;
    data.config.isTest = false;
    canvas.showNativeAD(data);
    EXPECT_EQ(canvas.AdCloseBtn->color.a, 0);
    w.calls.clear();
    canvas.clickNativeCloseBg();
    // Hides the canvas without a report, so the single close report below comes from
    // `onNativeClose()`. That report still carries "ad1", which shows that the reset leaves the id
    // alone.
    canvas.onCallNativeClose();
    EXPECT_FALSE(canvas.NativeAd->activeSelf());
    canvas.onNativeClose();
    EXPECT_EQ(w.calls, (std::vector<Call>{{"reportAdClick", {"ad1"}}, {"reportAdclose", {"ad1"}}}));
}

TEST(ADCanvasInfo, TheVideoWaitsForFunc) {
    World w;
    w.receiver();
    auto& canvas = fullCanvas(w.e);
    // Showing a video advertisement loads a picture into the slot but does not start the player.
    canvas.showNativeAD(ad(6, {kUrl}));
    auto* player = canvas.Advideo->object().getComponent<rd::VideoPlayer>();
    EXPECT_FALSE(player->isPlaying());
    canvas.Func();
    EXPECT_TRUE(player->isPlaying());
}

TEST(ADCanvasInfo, ScalerFollowsTheScreen) {
    // A screen wider than it is tall gets match 1 and the wide reference size. The 800 by 800 row
    // fixes the boundary: a square screen is treated like a tall one.
    for (auto [w0, h0, match, ref] : {std::tuple{1280, 720, 1.0f, glm::vec2(1024, 576)},
                                      std::tuple{720, 1280, 0.0f, glm::vec2(576, 1024)},
                                      std::tuple{800, 800, 0.0f, glm::vec2(576, 1024)}}) {
        World w;
        // The size has to be set before the canvas is built, because the scaler is checked right
        // after creation with no further update.
        rd::Screen::setSize(w0, h0);
        auto& canvas = fullCanvas(w.e);
        auto* scaler = canvas.getComponent<rd::CanvasScaler>();
        EXPECT_EQ(scaler->matchWidthOrHeight, match);
        EXPECT_EQ(scaler->referenceResolution, ref);
    }
}

TEST(ADCanvasIconInfo, PositionAssay) {
    struct Case {
        const char* h;
        const char* v;
        int hn, vn;
        glm::vec2 anchor, pos;
    };
    // The rectangle is 100 by 50, so half of it, 50 and 25, is added to an offset from an edge:
    // right 10 gives -(10 + 50) = -60 and top 20 gives -(20 + 25) = -45. The result is limited to
    // the screen size less that half: 5000 ends at 1280 - 50 = 1230 and 900 at 720 - 25 = 695.
    // Other words, including "Left" and "TOP" with capitals, mean the centre, where the offset is
    // used unchanged.
    std::vector<Case> cases = {
        {"right", "top", 10, 20, {1, 1}, {-60, -45}}, {"left", "bottom", 10, 20, {0, 0}, {60, 45}},
        {"middle", "", 7, -3, {0.5f, 0.5f}, {7, -3}}, {"Left", "TOP", 7, 3, {0.5f, 0.5f}, {7, 3}},
        {"left", "", 5000, 0, {0, 0.5f}, {1230, 0}},  {"right", "", 5000, 0, {1, 0.5f}, {-1230, 0}},
        {"", "top", 0, 900, {0.5f, 1}, {0, -695}},    {"", "bottom", 0, 900, {0.5f, 0}, {0, 695}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.h) + "/" + c.v);
        World w;
        rd::Screen::setSize(1280, 720);
        auto& o = w.e.createObject("Canvas");
        o.addComponent<rd::Canvas>();
        auto& r = w.e.createObject("R", &o).addComponent<rd::RectTransform>();
        r.sizeDelta = {100, 50};
        JCLIconAd icon{
            .type = 0, .horizontal = c.h, .vertical = c.v, .horizontal_num = c.hn, .vertical_num = c.vn};
        ADCanvasIconInfo::positionAssay(r, icon);
        EXPECT_EQ(r.anchorMin, c.anchor);
        EXPECT_EQ(r.anchorMax, c.anchor);
        EXPECT_EQ(r.anchoredPosition, c.pos);
    }
}

TEST(ADCanvasIconInfo, MiniAndNativeLayouts) {
    World w;
    w.receiver();
    auto& canvas = iconCanvas(w.e);
    auto data = ad(2, {kUrl});
    // Icon type 2 selects the mini block; the 0 set further down selects the native block instead.
    data.icon.type = 2;
    canvas.showNativeAD(data);
    EXPECT_TRUE(canvas.Icon_NativeGroup->activeSelf());
    EXPECT_TRUE(canvas.Icon_miniAD->activeSelf());
    EXPECT_FALSE(canvas.Icon_NativeAd->activeSelf());
    EXPECT_EQ(canvas.num, 2);
    EXPECT_EQ(w.calls, (std::vector<Call>{{"icon_reportAdShow", {"ad1"}}}));

    data.icon.type = 0;
    data.adList[0].creativeType = 8;
    canvas.showNativeAD(data);
    EXPECT_FALSE(canvas.Icon_miniAD->activeSelf());
    EXPECT_TRUE(canvas.Icon_NativeAd->activeSelf());
    EXPECT_TRUE(canvas.Icon_AdThreeGroup->activeSelf());
    // The counter runs on across showings. The icon layout for type 8 starts two downloads for its
    // one slot, which makes 2 + 2 = 4.
    EXPECT_EQ(canvas.num, 4);

    w.calls.clear();
    canvas.onNativeClose();
    EXPECT_FALSE(canvas.Icon_NativeGroup->activeSelf());
    EXPECT_EQ(w.calls, (std::vector<Call>{{"icon_reportAdclose", {"ad1"}}}));
}

TEST(ClientIdeMessage, NativeCallbacksReachTheCanvases) {
    World w;
    auto& r = w.receiver();
    // With no canvas in the scene, data and hide calls just log a hint, but `IconSetActive`
    // throws.
    r.callNaviteData(R"({"code": 200, "adList": [{"adId": "x", "creativeType": 5}]})");
    EXPECT_TRUE(w.log.contains(rd::LogLevel::Info, "请添加广告预制体"));
    r.hideIconNavite();
    EXPECT_TRUE(w.log.contains(rd::LogLevel::Info, "请添加ICON广告预制体"));
    EXPECT_THROW(r.IconSetActive("true"), rd::SetupError);

    // The canvases are created after the receiver, which must still find them on the next call.
    auto& full = fullCanvas(w.e);
    auto& icon = iconCanvas(w.e);
    // Unreadable text must end in a log line, not in an exception that reaches the host's call.
    r.callNaviteData("{oops");
    EXPECT_TRUE(w.log.contains(rd::LogLevel::Info, "原生加载失败"));
    r.callIconNaviteData("{oops");
    EXPECT_TRUE(w.log.contains(rd::LogLevel::Info, "原生ICON加载失败"));
    r.callNaviteData(R"({"code": 200, "adList": [{"adId": "x", "creativeType": 5}]})");
    EXPECT_TRUE(full.NativeAd->activeSelf());
    EXPECT_TRUE(w.log.contains(rd::LogLevel::Info, "接受到调用命令================>"));
    r.hideNavite();
    EXPECT_FALSE(full.NativeAd->activeSelf());
    r.IconSetActive("true");
    EXPECT_TRUE(icon.Icon_NativeGroup->activeSelf());
    // The comparison is exact: only lower-case "true" shows the group, so "True" hides it.
    r.IconSetActive("True");
    EXPECT_FALSE(icon.Icon_NativeGroup->activeSelf());
    // One report in total: the first data call had no canvas to show it, and neither hiding nor
    // `IconSetActive` reports anything.
    EXPECT_EQ(w.calls, (std::vector<Call>{{"reportAdShow", {"x"}}}));
}
