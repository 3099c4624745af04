#!/usr/bin/env python3
"""Writes assets/scenes/start.json, the first scene of the build: the start screen under the
timed progress bar and the consent screen, with the receiver and the list viewer that stay for
the whole run.

Run from the repository root (python3 menus/tools/make_start_scene.py) after changing the layout
here; the JSON file is committed.
"""
import json

WHITE = [1, 1, 1, 1]
PANEL = [0, 0, 0, 0.55]
BORDER = [1, 1, 1, 0.35]
ACCENT = [1, 0.85, 0.6, 1]
BACKGROUND = [0.07, 0.09, 0.12, 1]


def rect(amin=(0.5, 0.5), amax=None, pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax or amin),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


FILL = dict(amin=(0, 0), amax=(1, 1))


def obj(name, comps, children=(), active=True):
    o = {"name": name, "layer": "UI", "components": comps}
    if not active:
        o["active"] = False
    if children:
        o["children"] = list(children)
    return o


def image(color, raycast=False, **extra):
    return dict({"type": "Image", "color": color, "raycastTarget": raycast}, **extra)


def text(s, size=32, color=WHITE, align="MiddleCenter"):
    return {"type": "Text", "text": s, "fontSize": size, "color": color, "alignment": align,
            "raycastTarget": False}


def label(s, size=32):
    return obj("Text", [rect(**FILL), text(s, size)])


ORANGE = {"imageNormal": [0.85, 0.45, 0.15, 0.95], "imageHovered": [1, 0.6075, 0.2025, 1],
          "imagePressed": [0.51, 0.27, 0.09, 0.95], "imageDisabled": [0.85, 0.45, 0.15, 0.38]}


def button(name, r, caption, target, component, method, size=32, colours=None):
    colours = colours or {}
    return obj(name, [r, image(colours.get("imageNormal", [0.16, 0.2, 0.26, 0.9]), True),
                      {"type": "Button", "onClick": [{"object": target, "component": component, "method": method}]},
                      dict({"type": "ChangeTextColor"}, **colours)],
               [label(caption, size)])


def start_canvas():
    # More games and quit under the play button; the privacy and log-out buttons, which show
    # only on some channels, in the top corners, so a hidden one leaves no gap in a row.
    places = {"BtnMore": ((0.5, 0.5), (-90, -150), (0.5, 0.5)), "BtnQuit": ((0.5, 0.5), (90, -150), (0.5, 0.5)),
              "BtnPrivacy": ((0, 1), (24, -24), (0, 1)), "BtnLogout": ((1, 1), (-24, -24), (1, 1))}
    overrides = {}
    for name, (anchor, pos, pivot) in places.items():
        overrides[name] = {"components": [rect(amin=anchor, pos=pos, size=(160, 96), pivot=pivot),
                                          {"type": "ChangeTextColor"}]}
    return obj("Canvas", [{"type": "Canvas", "sortOrder": 0},
                          {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
                           "referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5},
                          rect(**FILL)],
               [obj("BG", [rect(**FILL), image(BACKGROUND)]),
                obj("SimPanel", [rect(**FILL), {"type": "SafeAreaFitter"}],
                    [obj("Title", [rect(amin=(0.5, 1), pos=(0, -60), size=(700, 90), pivot=(0.5, 1)),
                                   text("REDOUBT", 64)]),
                     obj("Subtitle", [rect(amin=(0.5, 1), pos=(0, -150), size=(700, 50), pivot=(0.5, 1)),
                                      text("据点保卫战", 32, ACCENT)]),
                     button("BtnPlay", rect(pos=(0, 10), size=(420, 120)), "开始游戏",
                            "Canvas/SimPanel/StartAdButtons", "ADEvent", "PlayGame", 44, ORANGE),
                     {"template": "templates/StartAdButtons.json", "name": "StartAdButtons",
                      "components": [{"type": "ADEvent", "MoreGame": "Canvas/SimPanel/StartAdButtons/BtnMore",
                                      "YsclBtn": "Canvas/SimPanel/StartAdButtons/BtnPrivacy",
                                      "ShowLogout": "Canvas/SimPanel/StartAdButtons/BtnLogout"}],
                      "overrides": overrides},
                     obj("Version", [rect(amin=(0.5, 0), pos=(0, 24), size=(700, 40), pivot=(0.5, 0)),
                                     text("健康游戏忠告：适度游戏益脑，沉迷游戏伤身", 24, [1, 1, 1, 0.6])])])])


def privacy_links():
    # The three lists, opened in the viewer that stays for the whole run.
    links = [("个人信息收集", "个人信息清单", 0.2), ("第三方共享个人信息清单", "第三方共享清单", 0.5),
             ("权限清单", "权限清单", 0.8)]
    out = []
    for i, (lid, caption, ax) in enumerate(links):
        out.append(obj("Link%d" % i, [rect(amin=(ax, 0), pos=(0, 150), size=(190, 56)),
                                      image([0, 0, 0, 0], True),
                                      {"type": "Button", "onClick": [{"object": "PrivacyPolicy",
                                                                      "component": "InfoLink",
                                                                      "method": "OnclickLink", "arg": lid}]}],
                       [obj("Text", [rect(**FILL), text(caption, 24, [0.55, 0.8, 1, 1])])]))
    return out


def privacy_policy():
    # Laid out by fractions of the panel so that the landscape and the tall screen both hold it;
    # the buttons in the game's colours, agreeing the one in the accent colour.
    overrides = {}
    tabs = {"TabThird": 0.2, "TabPersonal": 0.5, "TabPermissions": 0.8}
    for name, ax in tabs.items():
        overrides["Panel/" + name] = {"components": [rect(amin=(ax, 1), pos=(0, -110), size=(170, 80)),
                                                     {"type": "ChangeTextColor"}]}
    bottom = {"BtnExit": 0.2, "BtnPolicy": 0.5, "BtnAgree": 0.8}
    for name, ax in bottom.items():
        overrides["Panel/" + name] = {"components": [rect(amin=(ax, 0), pos=(0, 70), size=(170, 96)),
                                                     dict({"type": "ChangeTextColor"},
                                                          **(ORANGE if name == "BtnAgree" else {}))]}
    overrides["Panel/Content"] = {"components": [
        rect(amin=(0, 0), amax=(1, 1), pos=(0, 15), size=(-60, -340)),
        {"type": "Text", "fontSize": 24, "alignment": "UpperLeft",
         "text": "欢迎来到据点保卫战！\n\n在开始游戏前，请阅读我们的隐私政策与用户协议。上方按钮可查看第三方共享、"
                 "个人信息收集与权限清单的说明，下方链接打开各项清单的全文。\n\n点击“同意”即表示您已阅读并同意上述内容。"}]}
    overrides["Panel"] = {"components": [rect(amin=(0.06, 0.06), amax=(0.94, 0.94)),
                                         {"type": "Image", "color": [0.1, 0.12, 0.16, 0.97]}],
                          "children": privacy_links()}
    return {"template": "templates/PrivacyPolicy.json", "name": "PrivacyPolicy",
            "components": [{"type": "InfoLink"}, image([0, 0, 0, 0.7], True)], "overrides": overrides}


def list_viewer():
    return {"template": "templates/ShowInfo.json", "name": "ShowInfo",
            "components": [{"type": "CanvasScaler", "matchWidthOrHeight": 0.5}],
            "overrides": {"BaseGameObject": {"components": [rect(amin=(0.06, 0.06), amax=(0.94, 0.94)),
                                                            {"type": "Image", "color": [0.1, 0.12, 0.16, 1]}]},
                          "BaseGameObject/BtnClose": {"components": [{"type": "ChangeTextColor"}]}}}


def progress_bar():
    # Over everything at first; hidden by the bar once it has run.
    return obj("LoadCanvas", [{"type": "Canvas", "sortOrder": 100},
                              {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
                               "referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5},
                              rect(**FILL),
                              {"type": "LoadFromFileExample", "BaseGo": "LoadCanvas/LoadPanel",
                               "LodingImage": "LoadCanvas/LoadPanel/Bar/Fill"}],
               [obj("LoadPanel", [rect(**FILL), image(BACKGROUND, True)],
                    [obj("Title", [rect(pos=(0, 90), size=(700, 90)), text("REDOUBT", 64)]),
                     obj("Bar", [rect(pos=(0, -20), size=(560, 28)), image(BORDER)],
                         [obj("Back", [rect(amin=(0, 0), amax=(1, 1), size=(-4, -4)), image([0, 0, 0, 0.8])]),
                          obj("Fill", [rect(amin=(0, 0), amax=(1, 1), size=(-8, -8)),
                                       image(ACCENT, imageType="Filled", fillMethod="Horizontal")])]),
                     obj("Text", [rect(pos=(0, -70), size=(700, 50)), text("资源加载中…", 24)])])])


def scene():
    return {"objects": [
        # The receiver first: the start buttons read its channel switches when they are created.
        # The list viewer rides under it, so a later visit of this scene, whose receiver copy
        # removes itself, leaves one viewer and not two.
        {"template": "templates/ClientIdeMessage.json", "name": "ClientIdeMessage", "children": [list_viewer()]},
        start_canvas(),
        privacy_policy(),
        progress_bar(),
    ]}


if __name__ == "__main__":
    with open("assets/scenes/start.json", "w", encoding="utf-8") as f:
        json.dump(scene(), f, ensure_ascii=False, indent=1)
        f.write("\n")
