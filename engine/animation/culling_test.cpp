// Culled players and animators: play and what code reads stay exactly as unculled; only limbs
// that nothing but renderers hang from are left unposed while no view shows the character.
#include <gtest/gtest.h>

#include <functional>

#include "engine/animation/animation_test_support.h"
#include "engine/render.h"
#include "engine/timing.h"

using namespace rd;

namespace {

// Body / Hips / Spine, with below the spine an arm (a renderer only), a lamp (a light) and a gun
// whose muzzle carries only a renderer but is where shots leave from.
struct Character {
    Engine engine;
    SceneObject& root = engine.createObject("Body");
    SceneObject& hips = engine.createObject("Hips", &root);
    SceneObject& spine = engine.createObject("Spine", &hips);
    SceneObject& arm = engine.createObject("Arm", &spine);
    MeshRenderer& armSeg = engine.createObject("Seg", &arm).addComponent<MeshRenderer>();
    SceneObject& lamp = engine.createObject("Lamp", &spine);
    SceneObject& gun = engine.createObject("Gun", &spine);
    SceneObject& muzzle = engine.createObject("Muzzle", &gun);

    explicit Character() {
        lamp.addComponent<Light>();
        engine.createObject("Flash", &muzzle).addComponent<MeshRenderer>();
        muzzle.transform().setLocalPosition({0, 0, 1});
    }
    // Each of the chain's bones slides along x, each at its own rate.
    static std::shared_ptr<AnimationClip> walk(WrapMode mode) {
        auto c = std::make_shared<AnimationClip>();
        c->name = "walk";
        c->length = 1;
        c->wrapMode = mode;
        float rate = 1;
        for (const char* bone :
             {"Hips", "Hips/Spine", "Hips/Spine/Arm", "Hips/Spine/Lamp", "Hips/Spine/Gun"}) {
            BoneCurve curve;
            curve.bone = bone;
            curve.position.add(0, {0, 0, 0});
            curve.position.add(1, {rate, 0, 0});
            curve.rotation.add(0, glm::quat(1, 0, 0, 0));
            curve.rotation.add(1, glm::angleAxis(rate, glm::vec3(0, 1, 0)));
            c->curves.push_back(std::move(curve));
            rate += 0.5f;
        }
        return c;
    }
    // A view drawing the arm in the frame just run, as the drawing backend does.
    void drawArm() {
        noteViewDrawn(engine);
        armSeg.drawnFrame = engine.clock().frameCount;
    }
};

// Logs the state machine's enters and exits, with the frame they came in.
class StateLog : public StateMachineHook {
    RD_DERIVED_COMPONENT(StateLog, StateMachineHook)
public:
    std::vector<std::string>* log = nullptr;
    void onStateEnter(Animator&, const AnimatorStateInfo& s, int) override { note("enter " + s.name); }
    void onStateExit(Animator&, const AnimatorStateInfo& s, int) override { note("exit " + s.name); }

private:
    void note(const std::string& what) {
        if (log) log->push_back(what + " @" + std::to_string(Time::frameCount()));
    }
};
void StateLog::describe(Describe<StateLog>&) {}

struct Seen {
    glm::vec3 muzzle, lamp, arm;
    float time;
    bool playing;
    bool operator==(const Seen&) const = default;
};

Seen look(const Character& c, const Animation& a) {
    return {c.muzzle.transform().position(), c.lamp.transform().position(), c.arm.transform().localPosition(),
            a.states().front()->time, a.isPlaying()};
}

// Runs a character for `frames` frames; `draw` says after which frames (1-based) a view drew its
// arm. `fade`: from frame 3 on, a cross-fade to the same walk played backwards.
std::vector<Seen> run(AnimationCullingMode mode, WrapMode wrap, int frames,
                      const std::function<bool(int)>& draw = {}, bool fade = false) {
    Character c;
    Animation& a = c.root.addComponent<Animation>();
    a.cullingMode = mode;
    a.alwaysPosed = {"Hips/Spine/Gun/Muzzle"};
    a.addClip(Character::walk(wrap));
    a.addClip(Character::walk(WrapMode::Loop), "back").speed = -1;
    a.play("walk");
    std::vector<Seen> seen;
    for (int f = 1; f <= frames; ++f) {
        if (fade && f == 3) a.crossFade("back", 0.5f);
        c.engine.runFrame(0.1f);
        seen.push_back(look(c, a));
        if (draw && draw(f)) c.drawArm();
    }
    return seen;
}

TEST(AnimationCulling, UnseenKeepsPlayAndWhatCodeReadsButLeavesRendererLimbs) {
    // A loop, a Once clip that ends (and stops) within the run, and a cross-fade (two states
    // of a layer blended).
    struct Case {
        WrapMode wrap;
        bool fade;
    };
    for (Case k : {Case{WrapMode::Loop, false}, Case{WrapMode::Once, false}, Case{WrapMode::Once, true}}) {
        SCOPED_TRACE(static_cast<int>(k.wrap) + 10 * k.fade);
        std::vector<Seen> always = run(AnimationCullingMode::AlwaysAnimate, k.wrap, 14, {}, k.fade);
        std::vector<Seen> culled = run(AnimationCullingMode::CullUpdateTransforms, k.wrap, 14, {}, k.fade);
        for (size_t f = 0; f < always.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f + 1));
            EXPECT_EQ(culled[f].muzzle, always[f].muzzle);
            EXPECT_EQ(culled[f].lamp, always[f].lamp);
            EXPECT_EQ(culled[f].time, always[f].time);
            EXPECT_EQ(culled[f].playing, always[f].playing);
            // The first frame poses everything; after it the arm keeps that pose.
            EXPECT_EQ(culled[f].arm, always[0].arm);
        }
        EXPECT_NE(always[5].arm, always[0].arm);
    }
}

TEST(AnimationCulling, ComingIntoViewPosesTheNextFrame) {
    // Drawn after frames 4 and 5: frames 5 and 6 are posed; from frame 7 unseen again.
    std::vector<Seen> always = run(AnimationCullingMode::AlwaysAnimate, WrapMode::Loop, 8);
    std::vector<Seen> shown = run(AnimationCullingMode::CullUpdateTransforms, WrapMode::Loop, 8,
                                  [](int f) { return f == 4 || f == 5; });
    EXPECT_EQ(shown[3].arm, always[0].arm);
    EXPECT_EQ(shown[4].arm, always[4].arm);
    EXPECT_EQ(shown[5].arm, always[5].arm);
    EXPECT_EQ(shown[7].arm, always[5].arm);
    // A view that drew other things does not count as seeing this one.
    Character c;
    Animation& a = c.root.addComponent<Animation>();
    a.cullingMode = AnimationCullingMode::CullUpdateTransforms;
    a.addClip(Character::walk(WrapMode::Loop));
    a.play("walk");
    c.engine.runFrame(0.1f);
    const glm::vec3 first = c.arm.transform().localPosition();
    noteViewDrawn(c.engine);
    c.engine.runFrame(0.1f);
    EXPECT_EQ(c.arm.transform().localPosition(), first);
}

TEST(AnimationCulling, ARigOfRenderersOnlyIsLeftAloneUntilSeen) {
    rd::test::Body b;
    MeshRenderer& seg = b.engine.createObject("Seg", &b.arm).addComponent<MeshRenderer>();
    b.anim.cullingMode = AnimationCullingMode::CullUpdateTransforms;
    b.anim.addClip(rd::test::slideClip("slide", "Hips/Spine/Arm", 0, 1, 1, WrapMode::Loop));
    b.anim.play("slide");
    b.frames(1);
    EXPECT_NEAR(b.x(b.arm), 0.1f, 1e-6f);
    b.frames(3);
    EXPECT_NEAR(b.x(b.arm), 0.1f, 1e-6f);
    EXPECT_NEAR(b.anim["slide"].time, 0.4f, 1e-6f);
    noteViewDrawn(b.engine);
    seg.drawnFrame = b.engine.clock().frameCount;
    b.frames(1);
    EXPECT_NEAR(b.x(b.arm), 0.5f, 1e-6f);
}

TEST(AnimationCulling, HeldPoseIsWrittenWhenSeenAndAfterReEnabling) {
    // A clamped clip at its end: the pose holds, and culled frames remember only part of it.
    Character c;
    Animation& a = c.root.addComponent<Animation>();
    a.cullingMode = AnimationCullingMode::CullUpdateTransforms;
    a.stopOnDisable = true;
    a.addClip(Character::walk(WrapMode::ClampForever));
    a.play("walk");
    for (int i = 0; i < 15; ++i) c.engine.runFrame(0.1f);
    const glm::vec3 early = c.arm.transform().localPosition();
    c.drawArm();
    c.engine.runFrame(0.1f);
    const glm::vec3 end = c.arm.transform().localPosition();
    EXPECT_NE(end, early);
    EXPECT_NEAR(end.x, 2.0f, 1e-5f);
    // Moved by code while unseen, then the player is disabled and enabled (a pooled enemy).
    c.engine.runFrame(0.1f);
    c.engine.runFrame(0.1f);
    c.arm.transform().setLocalPosition({9, 9, 9});
    a.setEnabled(false);
    a.setEnabled(true);
    a.play("walk");
    c.engine.runFrame(0.1f);
    EXPECT_NEAR(c.arm.transform().localPosition().x, 0.1f * 2.0f, 1e-5f);
}

TEST(AnimationCulling, CulledAnimatorKeepsItsStateMachine) {
    auto run = [](AnimationCullingMode mode) {
        Character c;
        c.engine.types().add<StateLog>();
        std::vector<std::string> events;
        c.root.addComponent<StateLog>().log = &events;  // one for each state
        c.root.addComponent<StateLog>().log = &events;
        Animator& an = c.root.addComponent<Animator>();
        an.cullingMode = mode;
        an.alwaysPosed = {"Hips/Spine/Gun/Muzzle"};
        auto ctrl = std::make_shared<AnimatorController>();
        ctrl->states.resize(2);
        ctrl->states[0].name = "Walk";
        ctrl->states[0].clip = Character::walk(WrapMode::Once);
        ctrl->states[1].name = "Walk2";
        ctrl->states[1].clip = Character::walk(WrapMode::Loop);
        ctrl->states[0].hooks = {"StateLog"};
        ctrl->states[1].hooks = {"StateLog"};
        AnimatorController::Transition t;
        t.from = 0;
        t.to = 1;
        t.hasExitTime = true;
        t.exitTime = 0.5f;
        t.duration = 0.3f;
        ctrl->transitions.push_back(t);
        an.controller.ptr = ctrl;
        std::vector<std::string> states;
        std::vector<glm::vec3> muzzle, arm;
        for (int i = 0; i < 12; ++i) {
            c.engine.runFrame(0.1f);
            states.push_back(an.currentStateInfo().name +
                             std::to_string(an.currentStateInfo().normalizedTime) +
                             (an.isInTransition() ? "~" : ""));
            muzzle.push_back(c.muzzle.transform().position());
            arm.push_back(c.arm.transform().localPosition());
        }
        return std::make_tuple(states, muzzle, arm, events);
    };
    auto [states, muzzle, arm, events] = run(AnimationCullingMode::AlwaysAnimate);
    auto [cStates, cMuzzle, cArm, cEvents] = run(AnimationCullingMode::CullUpdateTransforms);
    EXPECT_EQ(cStates, states);
    EXPECT_EQ(cEvents, events);
    EXPECT_GE(events.size(), 3u);  // entered Walk, entered Walk2, left Walk
    EXPECT_EQ(cMuzzle, muzzle);
    // The transition's cross-fade included: the arm keeps its first frame's pose.
    EXPECT_NE(arm.back(), arm.front());
    for (const glm::vec3& a : cArm) EXPECT_EQ(a, arm.front());
}

TEST(AnimationCulling, AlwaysPosedChangedByCodeTakesEffectOnTheNextFrame) {
    // Culled from the second frame on (no view): the gun is posed only while alwaysPosed names
    // its muzzle. The list is set after play began, then its entry edited in place.
    for (bool animator : {false, true}) {
        SCOPED_TRACE(animator);
        Character c;
        std::vector<std::string>* posed = nullptr;
        if (animator) {
            Animator& an = c.root.addComponent<Animator>();
            an.cullingMode = AnimationCullingMode::CullUpdateTransforms;
            auto ctrl = std::make_shared<AnimatorController>();
            ctrl->states.resize(1);
            ctrl->states[0].name = "Walk";
            ctrl->states[0].clip = Character::walk(WrapMode::Loop);
            an.controller.ptr = ctrl;
            posed = &an.alwaysPosed;
        } else {
            Animation& a = c.root.addComponent<Animation>();
            a.cullingMode = AnimationCullingMode::CullUpdateTransforms;
            a.addClip(Character::walk(WrapMode::Loop));
            a.play("walk");
            posed = &a.alwaysPosed;
        }
        auto gunMoves = [&] {
            const glm::vec3 before = c.gun.transform().localPosition();
            c.engine.runFrame(0.1f);
            return c.gun.transform().localPosition() != before;
        };
        c.engine.runFrame(0.1f);  // the first frame poses everything
        EXPECT_FALSE(gunMoves());
        *posed = {"Hips/Spine/Gun/Muzzle"};
        EXPECT_TRUE(gunMoves());
        EXPECT_TRUE(gunMoves());
        (*posed)[0] = "Hips/Spine/Gun/Muzzl";
        c.engine.runFrame(0.1f);  // an animator starts a new rig, which poses everything once
        EXPECT_FALSE(gunMoves());
        (*posed)[0] += "e";
        EXPECT_TRUE(gunMoves());
    }
}

}  // namespace
