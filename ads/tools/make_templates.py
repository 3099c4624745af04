#!/usr/bin/env python3
"""Writes the ad canvases', receiver's and privacy screens' templates under assets/templates/.

Run from the repository root (python3 ads/tools/make_templates.py) after changing the layouts here; the JSON files are committed.
"""
import json
import os

PANEL = [0, 0, 0, 0.55]
WHITE = [1, 1, 1, 1]


def rect(amin=(0.5, 0.5), amax=None, pos=(0, 0), size=(100, 100), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax or amin),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def obj(name, comps, children=(), active=True):
    o = {"name": name, "layer": "UI", "components": comps}
    if not active:
        o["active"] = False
    if children:
        o["children"] = list(children)
    return o


def image(color=WHITE, raycast=False):
    return {"type": "Image", "color": color, "raycastTarget": raycast}


def text(s, size=24, align="MiddleCenter"):
    return {"type": "Text", "text": s, "fontSize": size, "color": WHITE, "alignment": align, "raycastTarget": False}


def button(root, component, method, arg=None):
    call = {"object": root, "component": component, "method": method}
    if arg is not None:
        call["arg"] = arg
    return {"type": "Button", "onClick": [call]}


def full_canvas():
    r = "ADCanvas"
    ad = r + "/NativeAd"
    # 540 units wide, so it fits the portrait reference width (576) as well as the landscape
    # height (576). The picture area sits under the close mark at the top; the texts and the
    # action button share the bottom strip, so nothing overlaps whichever layout shows. Pictures keep their sample
    # aspect (big 16:9, small and three-picture slots about 3:2).
    top = dict(amin=(0.5, 1), pivot=(0.5, 1))
    groups = [
        obj("AdImageGroup", [rect(pos=(0, -64), size=(500, 281), **top)],
            [obj("AdImage", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), image([1, 1, 1, 1])])], active=False),
        obj("AdSmallGroup", [rect(pos=(0, -64), size=(380, 250), **top)],
            [obj("AdSmallImage", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), image()])], active=False),
        obj("AdThreeGroup", [rect(pos=(0, -64), size=(500, 281), **top), image([1, 1, 1, 0.15])],
            [obj("Slot%d" % i, [rect(pos=(-166 + 166 * i, 0), size=(158, 104)), image()]) for i in range(3)],
            active=False),
        obj("AdVideoGroup", [rect(pos=(0, -64), size=(500, 281), **top)],
            [obj("Advideo", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), image(), {"type": "VideoPlayer"}])],
            active=False),
    ]
    texts = obj("AdTextGroup", [rect(amin=(0, 0), amax=(1, 0), pos=(0, 12), size=(-40, 100), pivot=(0.5, 0)),
                                image([0, 0, 0, 0], raycast=True),
                                button(r, "ADCanvasInfo", "clickNativeTextGroup")],
                [obj("AdTitle", [rect(amin=(0, 0.5), amax=(0.62, 1), size=(0, 0)), text("", 32, "MiddleLeft")]),
                 obj("AdSourceText", [rect(amin=(0, 0), amax=(0.62, 0.5), size=(0, 0)), text("", 24, "MiddleLeft")])])
    action = obj("AdBtn", [rect(amin=(1, 0), pivot=(1, 0), pos=(-20, 18), size=(170, 88)),
                           image([0.2, 0.55, 0.9, 1], raycast=True), button(r, "ADCanvasInfo", "onNativeDownload")],
                 [obj("AdBtnText", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), text("", 32)])])
    close_bg = obj("AdCloseIcon", [rect(amin=(1, 1), pos=(-30, -30), size=(80, 80)), image([0, 0, 0, 0], raycast=True),
                                   button(r, "ADCanvasInfo", "clickNativeCloseBg")],
                   [obj("Mark", [rect(size=(40, 40)), text("×", 44)])])
    close = obj("AdCloseBtn", [rect(amin=(1, 1), pos=(-30, -30), size=(60, 60)), image([0, 1, 0.13, 0], raycast=True),
                               button(r, "ADCanvasInfo", "onNativeClose")])
    native = obj("NativeAd", [rect(size=(540, 480)), image(PANEL, raycast=True),
                              button(r, "ADCanvasInfo", "clickNativeBtn")],
                 groups + [texts, action, close_bg, close], active=False)
    fields = {
        "type": "ADCanvasInfo", "NativeAd": ad,
        "AdImageGroup": ad + "/AdImageGroup", "AdImage": ad + "/AdImageGroup/AdImage",
        "AdTextGroup": ad + "/AdTextGroup",
        "AdSmallGroup": ad + "/AdSmallGroup", "AdSmallImage": ad + "/AdSmallGroup/AdSmallImage",
        "AdThreeGroup": ad + "/AdThreeGroup", "AdThreeImages": [ad + "/AdThreeGroup/Slot%d" % i for i in range(3)],
        "AdVideoGroup": ad + "/AdVideoGroup", "Advideo": ad + "/AdVideoGroup/Advideo",
        "AdCloseBtn": ad + "/AdCloseBtn", "AdCloseIcon": ad + "/AdCloseIcon", "AdBtn": ad + "/AdBtn",
        "AdBtnText": ad + "/AdBtn/AdBtnText", "AdSourceText": ad + "/AdTextGroup/AdSourceText",
        "AdTitle": ad + "/AdTextGroup/AdTitle",
    }
    return obj(r, [{"type": "Canvas", "sortOrder": 90},
                   {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
                    "referenceResolution": [1024, 576], "matchWidthOrHeight": 1},
                   rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), fields], [native])


def icon_canvas():
    r = "ADIconCanvas"
    g = r + "/Icon_NativeGroup"
    nad = g + "/Icon_NativeAd"
    mini = obj("Icon_miniAD", [rect(size=(120, 120)), image([0, 0, 0, 0.3], raycast=True),
                               button(r, "ADCanvasIconInfo", "clickNativeBtn")],
               [obj("Icon_miniAdImage", [rect(amin=(0, 0), amax=(1, 1), size=(-8, -8)), image()]),
                obj("Icon_miniAdCloseIcon", [rect(amin=(1, 1), pos=(-14, -14), size=(40, 40)),
                                             image([0, 0, 0, 0], raycast=True),
                                             button(r, "ADCanvasIconInfo", "clickNativeCloseBg")],
                    [obj("Mark", [rect(size=(28, 28)), text("×", 28)])]),
                obj("Icon_miniAdCloseBtn", [rect(amin=(1, 1), pos=(-14, -14), size=(28, 28)),
                                            image([0, 1, 0.13, 0], raycast=True),
                                            button(r, "ADCanvasIconInfo", "onNativeClose")])], active=False)
    groups = [
        obj("Icon_AdImageGroup", [rect(size=(300, 150), pos=(0, 20))],
            [obj("Icon_AdImage", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), image()])], active=False),
        obj("Icon_AdSmallGroup", [rect(size=(120, 120), pos=(-80, 20))],
            [obj("Icon_AdSmallImage", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), image()])], active=False),
        obj("Icon_AdThreeGroup", [rect(size=(300, 100), pos=(0, 20))],
            [obj("Slot0", [rect(size=(96, 96)), image()])], active=False),
        obj("Icon_AdVideoGroup", [rect(size=(300, 150), pos=(0, 20))],
            [obj("Icon_Advideo", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), image(), {"type": "VideoPlayer"}])],
            active=False),
    ]
    texts = obj("Icon_AdTextGroup", [rect(amin=(0, 0), amax=(1, 0), pos=(0, 8), size=(-16, 50), pivot=(0.5, 0)),
                                     image([0, 0, 0, 0], raycast=True),
                                     button(r, "ADCanvasIconInfo", "clickNativeTextGroup")],
                [obj("Icon_AdTitle", [rect(amin=(0, 0.5), amax=(1, 1), size=(0, 0)), text("", 24, "MiddleLeft")]),
                 obj("Icon_AdSourceText", [rect(amin=(0, 0), amax=(1, 0.5), size=(0, 0)), text("", 20, "MiddleLeft")])])
    native = obj("Icon_NativeAd", [rect(size=(340, 240)), image(PANEL, raycast=True),
                                   button(r, "ADCanvasIconInfo", "clickNativeBtn")],
                 groups + [texts,
                           obj("Icon_AdCloseIcon", [rect(amin=(1, 1), pos=(-20, -20), size=(48, 48)),
                                                    image([0, 0, 0, 0], raycast=True),
                                                    button(r, "ADCanvasIconInfo", "clickNativeCloseBg")],
                               [obj("Mark", [rect(size=(32, 32)), text("×", 32)])]),
                           obj("Icon_AdCloseBtn", [rect(amin=(1, 1), pos=(-20, -20), size=(32, 32)),
                                                   image([0, 1, 0.13, 0], raycast=True),
                                                   button(r, "ADCanvasIconInfo", "onNativeClose")])],
                 active=False)
    group = obj("Icon_NativeGroup", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0))], [mini, native], active=False)
    fields = {
        "type": "ADCanvasIconInfo", "Icon_NativeGroup": g,
        "Icon_miniAD": g + "/Icon_miniAD", "Icon_miniAdImage": g + "/Icon_miniAD/Icon_miniAdImage",
        "Icon_miniAdCloseBtn": g + "/Icon_miniAD/Icon_miniAdCloseBtn",
        "Icon_miniAdCloseIcon": g + "/Icon_miniAD/Icon_miniAdCloseIcon",
        "Icon_NativeAd": nad,
        "Icon_AdImageGroup": nad + "/Icon_AdImageGroup", "Icon_AdImage": nad + "/Icon_AdImageGroup/Icon_AdImage",
        "Icon_AdTextGroup": nad + "/Icon_AdTextGroup",
        "Icon_AdSmallGroup": nad + "/Icon_AdSmallGroup",
        "Icon_AdSmallImage": nad + "/Icon_AdSmallGroup/Icon_AdSmallImage",
        "Icon_AdThreeGroup": nad + "/Icon_AdThreeGroup", "Icon_AdThreeImages": [nad + "/Icon_AdThreeGroup/Slot0"],
        "Icon_AdVideoGroup": nad + "/Icon_AdVideoGroup", "Icon_Advideo": nad + "/Icon_AdVideoGroup/Icon_Advideo",
        "Icon_AdCloseBtn": nad + "/Icon_AdCloseBtn", "Icon_AdCloseIcon": nad + "/Icon_AdCloseIcon",
        "Icon_AdSourceText": nad + "/Icon_AdTextGroup/Icon_AdSourceText",
        "Icon_AdTitle": nad + "/Icon_AdTextGroup/Icon_AdTitle",
    }
    # Under the consent screen (70) and the list viewer (75): the icon waits behind them.
    return obj(r, [{"type": "Canvas", "sortOrder": 60},
                   {"type": "CanvasScaler", "uiScaleMode": "ConstantPixelSize"},
                   rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), fields], [group])


def receiver():
    # The host addresses this root object by name; the ad canvases ride along with it across
    # scene loads, so the host reaches them in every scene.
    return {"name": "ClientIdeMessage", "components": [{"type": "ClientIdeMessage", "global": True}],
            "children": [{"template": "templates/ADCanvas.json"}, {"template": "templates/ADIconCanvas.json"}]}


def start_ad_buttons():
    # The start screen's ad buttons; the menus' layout places this under its canvas.
    r = "StartAdButtons"

    def btn(name, pos, label, method, comp="ADEvent"):
        return obj(name, [rect(amin=(1, 1), pos=pos, size=(180, 96)), image([0, 0, 0, 0.55], raycast=True),
                          button(r, comp, method)],
                   [obj("Label", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), text(label, 32)])])
    return obj(r, [rect(amin=(0, 0), amax=(1, 1), size=(0, 0)),
                   {"type": "ADEvent", "MoreGame": r + "/BtnMore", "YsclBtn": r + "/BtnPrivacy",
                    "ShowLogout": r + "/BtnLogout"},
                   {"type": "MyADEvent", "yszcBtn": r + "/BtnPrivacy", "logoutBtn": r + "/BtnLogout"}],
               [btn("BtnMore", (-110, -70), "更多游戏", "More"),
                btn("BtnPrivacy", (-110, -180), "隐私政策", "yinsi"),
                btn("BtnLogout", (-110, -290), "注销", "Logout"),
                btn("BtnQuit", (-110, -400), "退出", "Quit")])


def privacy_policy():
    r = "PrivacyPolicy"

    def btn(name, amin, pos, size, label, method, arg=None, comp="JPrivacyPolicy"):
        return obj(name, [rect(amin=amin, pos=pos, size=size), image([0.2, 0.55, 0.9, 1], raycast=True),
                          button(r, comp, method, arg)],
                   [obj("Label", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), text(label, 32)])])
    # Three tabs across the top and three buttons across the bottom, each centred on a sixth of
    # the panel, so the rows fit the landscape panel and the narrow portrait one alike.
    def row(name, x, y, label, method, arg=None, amin_y=1):
        return btn(name, (x, amin_y), (0, y), (176, 96), label, method, arg)
    panel = obj("Panel", [rect(amin=(0.06, 0.04), amax=(0.94, 0.96), size=(0, 0)), image(PANEL, raycast=True)],
                [obj("Title", [rect(amin=(0, 1), amax=(1, 1), pos=(0, -44), size=(0, 64)), text("隐私政策与用户协议", 44)]),
                 obj("Content", [rect(amin=(0, 0), amax=(1, 1), pos=(0, -32), size=(-60, -344)),
                                 text("", 24, "UpperLeft")]),
                 row("TabThird", 1 / 6, -140, "第三方共享", "ShowInfo", 0),
                 row("TabPersonal", 0.5, -140, "个人信息", "ShowInfo", 1),
                 row("TabPermissions", 5 / 6, -140, "权限清单", "ShowInfo", 2),
                 row("BtnPolicy", 1 / 6, 70, "完整政策", "showPP", amin_y=0),
                 row("BtnExit", 0.5, 70, "不同意", "onExit", amin_y=0),
                 row("BtnAgree", 5 / 6, 70, "同意", "onEnter", amin_y=0)])
    view = obj("View", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0))], active=False)
    return obj(r, [{"type": "Canvas", "sortOrder": 70},
                   {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 720],
                    "matchWidthOrHeight": 1},
                   rect(amin=(0, 0), amax=(1, 1), size=(0, 0)),
                   {"type": "JPrivacyPolicy", "第三方Txt": "texts/privacy_third_party.txt",
                    "个人信息搜集Txt": "texts/privacy_personal_information.txt",
                    "权限清单Txt": "texts/privacy_permissions.txt", "view": r + "/View",
                    "content": r + "/Panel/Content"}], [panel, view])


def show_info():
    r = "ShowInfo"
    # The title keeps clear of the close button; at 36 px the longest list name fits on one
    # line in portrait too.
    base = obj("BaseGameObject", [rect(amin=(0.06, 0.06), amax=(0.94, 0.94), size=(0, 0)), image(PANEL, raycast=True)],
               [obj("Title", [rect(amin=(0, 1), amax=(1, 1), pos=(-50, -50), size=(-160, 64)), text("", 36)]),
                obj("Scroll", [rect(amin=(0, 0), amax=(1, 1), pos=(0, -44), size=(-60, -168)),
                               image([0, 0, 0, 0], raycast=True),
                               {"type": "ScrollRect", "content": r + "/BaseGameObject/Scroll/Body",
                                "horizontal": False}],
                    [obj("Body", [rect(amin=(0, 1), amax=(1, 1), size=(0, 1600), pivot=(0.5, 1)),
                                  text("", 24, "UpperLeft")])]),
                obj("BtnClose", [rect(amin=(1, 1), pos=(-62, -58), size=(96, 96)),
                                 image([0.2, 0.55, 0.9, 1], raycast=True), button(r, "ShowInfo", "Close")],
                    [obj("Label", [rect(amin=(0, 0), amax=(1, 1), size=(0, 0)), text("×", 44)])])])
    # Matching halfway keeps the scale at 1 on 1280 x 720 and on 720 x 1280 alike.
    return obj(r, [{"type": "Canvas", "sortOrder": 75},
                   {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 720],
                    "matchWidthOrHeight": 0.5},
                   rect(amin=(0, 0), amax=(1, 1), size=(0, 0)),
                   {"type": "ShowInfo", "BaseGameObject": r + "/BaseGameObject",
                    "_Scroll": r + "/BaseGameObject/Scroll", "title": r + "/BaseGameObject/Title",
                    "个人信息清单": "texts/list_personal_information.txt",
                    "第三方信息清单": "texts/list_third_party.txt", "权限清单": "texts/list_permissions.txt"}],
               [base])


def main():
    out = os.path.join("assets", "templates")
    for name, tree in [("ADCanvas", full_canvas()), ("ADIconCanvas", icon_canvas()),
                       ("ClientIdeMessage", receiver()), ("StartAdButtons", start_ad_buttons()),
                       ("PrivacyPolicy", privacy_policy()), ("ShowInfo", show_info())]:
        with open(os.path.join(out, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(tree, f, ensure_ascii=False, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
