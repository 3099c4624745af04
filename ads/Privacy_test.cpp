/*
 * Exercises the consent screen, the viewer of the privacy lists and the details view in an engine
 * whose fake host records calls. Objects are wired by hand while their root is inactive and only
 * then activated, so that the references are in place when the components are created. The checks
 * then read label texts, active flags and the complete list of host calls, so an extra call fails
 * a test as surely as a missing one.
 */
#include "ads/JPrivacyPolicy.h"
#include "ads/ShowInfo.h"
#include "ads/ads_test_support.h"
#include "engine/input.h"
#include "engine/settings.h"

using namespace ads_test;

namespace {

rd::Asset<TextResource> textAsset(const char* s) {
    rd::Asset<TextResource> a;
    a.ptr = std::make_shared<TextResource>(TextResource{s});
    a.path = "texts/test.txt";
    return a;
}

struct PolicyWorld : World {
    JPrivacyPolicy* policy = nullptr;
    rd::SceneObject* view = nullptr;
    // The screen size is set before the objects exist, as the scaler values checked by the first
    // test depend on it.
    explicit PolicyWorld(int w = 1280, int h = 720) {
        rd::Screen::setSize(w, h);
        auto& root = e.createObject("Privacy");
        root.setActive(false);
        root.addComponent<rd::Canvas>();
        root.addComponent<rd::CanvasScaler>();
        policy = &root.addComponent<JPrivacyPolicy>();
        view = &e.createObject("View", &root);
        policy->view = view;
        policy->content = &e.createObject("Content", &root).addComponent<rd::Text>();
        policy->第三方Txt = textAsset("third");
        policy->个人信息搜集Txt = textAsset("personal");
        policy->权限清单Txt = textAsset("permissions");
        root.setActive(true);
    }
};

}  // namespace

TEST(JPrivacyPolicy, ScalerAndHiddenViewAtStart) {
    // A wide screen matches height (1) against 1280x720 and a tall one matches width (0) against
    // 720x1280; the square 900x900 counts as tall.
    for (auto [w0, h0, match, ref] : {std::tuple{1280, 720, 1.0f, glm::vec2(1280, 720)},
                                      std::tuple{720, 1280, 0.0f, glm::vec2(720, 1280)},
                                      std::tuple{900, 900, 0.0f, glm::vec2(720, 1280)}}) {
        PolicyWorld w(w0, h0);
        auto* scaler = w.policy->getComponent<rd::CanvasScaler>();
        EXPECT_EQ(scaler->matchWidthOrHeight, match);
        EXPECT_EQ(scaler->referenceResolution, ref);
        EXPECT_FALSE(w.view->activeSelf());
    }
}

TEST(JPrivacyPolicy, ShowsTheChosenTextConsentsAndAsksTheHost) {
    PolicyWorld w;
    using C = JPrivacyPolicy::ShowContent;
    w.policy->ShowInfo(C::个人信息搜集);
    EXPECT_EQ(w.policy->content->text, "personal");
    w.policy->ShowInfo(C::权限清单);
    EXPECT_EQ(w.policy->content->text, "permissions");
    // Hidden first, so that the active flag checked below can only come from ShowInfo. The value 7
    // selects no text: the label keeps "permissions", yet the object is shown again.
    w.policy->object().setActive(false);
    w.policy->ShowInfo(static_cast<C>(7));
    EXPECT_EQ(w.policy->content->text, "permissions");
    EXPECT_TRUE(w.policy->object().activeSelf());

    w.policy->onEnter();
    EXPECT_EQ(rd::Settings::getString("Agree to the privacy policy"), "Agreed");
    EXPECT_FALSE(w.policy->object().activeSelf());
    w.policy->onExit();
    w.policy->showPP();
    // Comparing the whole list also shows that ShowInfo and onEnter made no host call.
    EXPECT_EQ(w.calls, (std::vector<Call>{{"ADShowQuit", {}}, {"ADYinSiZhengCe", {}}}));
}

TEST(ShowInfo, ListsByIdAndLinks) {
    World w;
    InfoLink& link = w.e.createObject("Link").addComponent<InfoLink>();
    link.OnclickLink("权限清单");  // no viewer: nothing happens

    auto& root = w.e.createObject("ShowInfo");
    root.setActive(false);
    auto& viewer = root.addComponent<ShowInfo>();
    auto& panel = w.e.createObject("Panel", &root);
    panel.addComponent<rd::RectTransform>();
    auto& scroll = w.e.createObject("Scroll", &panel);
    scroll.addComponent<rd::RectTransform>();
    // This label is not wired to the viewer: onCreate has to find it under the scroll object. The
    // title sits outside the scroll object and so is no candidate.
    auto& body = w.e.createObject("Body", &scroll).addComponent<rd::Text>();
    viewer.BaseGameObject = &panel;
    viewer._Scroll = &scroll.addComponent<rd::ScrollRect>();
    viewer.title = &w.e.createObject("Title", &panel).addComponent<rd::Text>();
    viewer.个人信息清单 = textAsset("personal list");
    viewer.第三方信息清单 = textAsset("third list");
    viewer.权限清单 = textAsset("permission list");
    root.setActive(true);
    EXPECT_EQ(viewer._text.get(), &body);
    EXPECT_FALSE(panel.activeSelf());

    link.OnclickLink("第三方共享个人信息清单");
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_EQ(body.text, "third list");
    EXPECT_EQ(viewer.title->text, "第三方共享个人信息清单");

    // With false the labels still change; only the panel is hidden.
    viewer.SetInfoAndSetActive("个人信息收集", false);
    EXPECT_EQ(body.text, "personal list");
    EXPECT_FALSE(panel.activeSelf());
    // The consent screen's name is not one of the viewer's ids.
    viewer.SetInfoAndSetActive("个人信息搜集", true);
    // Both labels keep what the call before left, while the panel still opens and the list returns
    // to the top.
    EXPECT_EQ(body.text, "personal list");
    EXPECT_EQ(viewer.title->text, "个人信息收集");
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_EQ(viewer._Scroll->normalizedPosition(), glm::vec2(0, 1));
}

TEST(JPPDetails, HidesOrAsksForThePolicy) {
    World w;
    auto& d = w.e.createObject("Details").addComponent<JPPDetails>();
    d.View = &w.e.createObject("View");
    // hide makes no host call: the list compared below holds only the one from show.
    d.hide();
    EXPECT_FALSE(d.View->activeSelf());
    d.show();
    EXPECT_EQ(w.calls, (std::vector<Call>{{"ADYinSiZhengCe", {}}}));
}
