/*
 * Drives an Animator, and an Animation clip player beside it, through whole engine frames and
 * checks hook events, state names and bone positions. Most tests build a Zombie, which owns an
 * engine, a root with a Hips bone, and clips that put Hips at telling x values, so a position
 * shows which clip wrote it. Hooks report through file-level variables: a shared event list that
 * frame() clears, and two that a test arms before a frame and disarms after it. The refusal tests
 * need no engine; they parse a document and look for text in the error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/animation/animation_test_support.h"
#include "engine/animation/controller.h"
#include "engine/log.h"

using namespace rd;
using rd::test::slideClip;

namespace {

// Hooks are named by type in the controller data and built from there, so a test cannot hand them
// a place to report to. They append to this one list instead, which outlives each Zombie.
std::vector<std::string>& hookEvents() {
    static std::vector<std::string> e;
    return e;
}

class CountingHook : public StateMachineHook {
    RD_DERIVED_COMPONENT(CountingHook, StateMachineHook)
public:
    // Lets a test recognise a component it placed itself; the recorded events do not contain it.
    std::string tag = "h";
    void onStateEnter(Animator&, const AnimatorStateInfo& s, int layer) override {
        // Entry records the layer and exit does not, so the expected strings read "enter Idle 0"
        // but "exit Idle".
        hookEvents().push_back("enter " + s.name + " " + std::to_string(layer));
    }
    void onStateExit(Animator&, const AnimatorStateInfo& s, int) override {
        hookEvents().push_back("exit " + s.name);
    }
};
void CountingHook::describe(Describe<CountingHook>& d) { d.field("tag", &CountingHook::tag); }

// Stands for a hook that fails while a state is being entered; the test that names it expects the
// message in the log and the state entered all the same.
class ThrowingHook : public StateMachineHook {
    RD_DERIVED_COMPONENT(ThrowingHook, StateMachineHook)
public:
    void onStateEnter(Animator&, const AnimatorStateInfo&, int) override {
        throw SetupError("no AIZombie above");
    }
};
void ThrowingHook::describe(Describe<ThrowingHook>&) {}

// Idle (hooked) -> Attack on the trigger; Attack -> Idle at its end; Idle <-> Walk by Speed.
const char* kController = R"({
  "parameters": [{"name": "Speed", "type": "float"}, {"name": "Attack", "type": "trigger"}],
  "defaultState": "Idle",
  "states": [
    {"name": "Walk", "clip": "walk"},
    {"name": "Idle", "clip": "idle", "hooks": ["CountingHook"]},
    {"name": "Attack", "clip": "attack", "hooks": ["CountingHook"]}
  ],
  "transitions": [
    {"from": "Idle", "to": "Attack", "conditions": [{"trigger": "Attack"}], "duration": 0.1},
    {"from": "Attack", "to": "Idle", "exitTime": 1},
    {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "Speed", "greater": 0.1}], "duration": 0.2},
    {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "Speed", "less": 0.1}], "duration": 0.2}
  ]})";

// The engine is the first member because root and hips are references to objects it creates, and
// members are initialised in the order they are declared.
struct Zombie {
    Engine engine;
    SceneObject& root = engine.createObject("Zombie");
    SceneObject& hips = engine.createObject("Hips", &root);
    // The x ranges are kept apart so a sampled position names its source: walk runs 0 to 1, idle
    // stays at 5, and attack climbs from 10 to 14 in 0.4 s, which is 1 per 0.1 s frame.
    std::map<std::string, std::shared_ptr<AnimationClip>> clips = {
        {"walk", slideClip("walk", "Hips", 0, 1, 1, WrapMode::Loop)},
        {"idle", slideClip("idle", "Hips", 5, 5, 1, WrapMode::Loop)},
        {"attack", slideClip("attack", "Hips", 10, 14, 0.4f)},
    };
    Animator* animator = nullptr;

    explicit Zombie(const char* doc = kController) {
        // The hook types must be in the registry before the first frame, since the controller data
        // names them as strings.
        engine.types().add<CountingHook>();
        engine.types().add<ThrowingHook>();
        // The list is static, so events of an earlier test would otherwise still be in it.
        hookEvents().clear();
        animator = &root.addComponent<Animator>();
        animator->controller.ptr = controllerFromJson(nlohmann::json::parse(doc), [this](std::string_view n) {
            auto it = clips.find(std::string(n));
            // A null result is how the loader tells controllerFromJson that there is no such clip.
            return it == clips.end() ? nullptr : it->second;
        });
    }
    std::vector<std::string> frame(float dt = 0.1f) {
        // Clearing first makes the result the events of this frame alone. Anything a hook recorded
        // between two frames is dropped.
        hookEvents().clear();
        engine.runFrame(dt);
        return hookEvents();
    }
};

using Events = std::vector<std::string>;

TEST(Animator, ParametersKeepTheirValuesAndTriggersApartAndResetOnEnable) {
    // Small controllers keep their parameters with the runtime, larger ones in a block apart.
    for (int n : {1, 3, 4, 8}) {
        SCOPED_TRACE(n);
        nlohmann::json doc = {{"states", {{{"name", "A"}}}}, {"parameters", nlohmann::json::array()}};
        auto name = [](int i) { return "p" + std::to_string(i); };
        // Even indices become floats without a "type", odd ones triggers. With n = 3 that gives p0
        // = 0.5, trigger p1 and p2 = 2.5.
        for (int i = 0; i < n; ++i)
            doc["parameters"].push_back(i % 2 ? nlohmann::json{{"name", name(i)}, {"type", "trigger"}}
                                              : nlohmann::json{{"name", name(i)}, {"default", i + 0.5}});
        Zombie z;
        Animator& a = *z.animator;
        // Replaces the Zombie's own controller before any frame has run. Its one state has no
        // clip, so the loader can return null for every name.
        a.controller.ptr = controllerFromJson(doc, [](std::string_view) { return nullptr; });
        auto expectDefaults = [&] {
            for (int i = 0; i < n; ++i) {
                if (i % 2)
                    EXPECT_FALSE(a.isTriggerSet(name(i))) << i;
                else
                    EXPECT_EQ(a.getFloat(name(i)), i + 0.5f) << i;
            }
        };
        expectDefaults();
        for (int i = 0; i < n; ++i) {
            if (i % 2)
                a.setTrigger(name(i));
            else
                a.setFloat(name(i), 100.0f + i);
        }
        // There are no transitions to consume a trigger, so those set above must still be set
        // after this frame.
        z.frame();
        for (int i = 0; i < n; ++i) {
            // Asking for a parameter as the other kind must give 0 or false. This catches a float
            // and a trigger that share a slot.
            if (i % 2) {
                EXPECT_TRUE(a.isTriggerSet(name(i))) << i;
                EXPECT_EQ(a.getFloat(name(i)), 0.0f) << i;
            } else {
                EXPECT_EQ(a.getFloat(name(i)), 100.0f + i) << i;
                EXPECT_FALSE(a.isTriggerSet(name(i))) << i;
            }
        }
        // Turning the component off and on must bring back the declared defaults, not zeros: p0
        // returns to 0.5 from 100.
        a.setEnabled(false);
        a.setEnabled(true);
        expectDefaults();
    }
}

TEST(Animator, TriggerEntersTheStateAndItsHookRunsOncePerEntry) {
    Zombie z;
    Animator& a = *z.animator;
    // The default state is entered in the first frame, not when the controller is assigned, so
    // that entry is seen here.
    EXPECT_EQ(z.frame(), (Events{"enter Idle 0"}));
    EXPECT_EQ(a.currentStateInfo().name, "Idle");

    a.setTrigger("Attack");
    EXPECT_EQ(z.frame(), (Events{"enter Attack 0"}));
    EXPECT_FALSE(a.isTriggerSet("Attack"));  // consumed
    // During a fade currentStateInfo() already names the target, while the exit hook of the source
    // waits until the fade ends.
    EXPECT_TRUE(a.isInTransition());
    EXPECT_EQ(z.frame(), (Events{"exit Idle"}));  // the 0.1 s fade is over
    EXPECT_FALSE(a.isInTransition());
    // Attack lasts 0.4 s: three more frames inside it, no more hook calls.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(z.frame(), Events{});
    // Attack was entered at time 0 and has advanced three frames since: 0.3 s of 0.4 s is 0.75.
    EXPECT_NEAR(a.currentStateInfo().normalizedTime, 0.75f, 1e-5f);
    // Without a fade both events fall in one frame, and the order is fixed: the new state is
    // entered before the old one is left.
    EXPECT_EQ(z.frame(), (Events{"enter Idle 0", "exit Attack"}));  // exit time 1, no fade
    EXPECT_EQ(z.frame(), Events{});

    // A second attack must run the hook again, so the entry is counted per visit and not once per
    // state.
    a.setTrigger("Attack");
    EXPECT_EQ(z.frame(), (Events{"enter Attack 0"}));
}

TEST(Animator, SamplesTheCurrentStateAndCrossFadesDuringATransition) {
    Zombie z;
    z.frame();
    EXPECT_FLOAT_EQ(z.hips.transform().localPosition().x, 5);
    z.animator->setTrigger("Attack");
    // Frames of half the fade length let the test look at the start, the middle and the end of the
    // 0.1 s blend.
    z.frame(0.05f);  // enters Attack at time 0 with weight 0
    EXPECT_FLOAT_EQ(z.hips.transform().localPosition().x, 5);
    z.frame(0.05f);  // halfway: Idle's 5 and Attack's 10.5 at 0.05 s
    // Both weights are 0.5 here: 0.5 * 5 + 0.5 * 10.5 = 7.75.
    EXPECT_NEAR(z.hips.transform().localPosition().x, 7.75f, 1e-4f);
    z.frame(0.05f);  // the 0.1 s fade is over: Attack alone at 0.1 s
    EXPECT_NEAR(z.hips.transform().localPosition().x, 11, 1e-4f);
}

// One step sets Speed, runs a frame and names the state expected after it.
struct SpeedStep {
    float speed;
    const char* state;
};

TEST(Animator, FloatConditionsMoveBetweenStates) {
    Zombie z;
    z.frame();
    // Both comparisons are strict. 0.05 is not above 0.1, so Idle stays; 2 leads to Walk; exactly
    // 0.1 is not below 0.1, so Walk stays; 0 leads back to Idle. The repeated 2 checks that Walk
    // is not left while the value holds.
    std::vector<SpeedStep> steps = {{0.05f, "Idle"}, {2, "Walk"}, {2, "Walk"}, {0.1f, "Walk"}, {0, "Idle"}};
    for (auto& s : steps) {
        z.animator->setFloat("Speed", s.speed);
        // a transition runs 0.2 s; new ones start only after it
        z.frame(0.25f);
        EXPECT_EQ(z.animator->currentStateInfo().name, s.state) << "speed " << s.speed;
    }
    EXPECT_FLOAT_EQ(z.animator->getFloat("Speed"), 0);
}

TEST(Animator, EnablingStartsAgainFromTheDefaultState) {
    Zombie z;
    z.frame();
    z.animator->setTrigger("Attack");
    z.animator->setFloat("Speed", 3);
    z.frame();
    // Here the object is switched off, not the component as in the parameter test; both ways must
    // restart the machine.
    z.root.setActive(false);
    z.root.setActive(true);
    EXPECT_FLOAT_EQ(z.animator->getFloat("Speed"), 0);
    // Attack was current before, yet Idle is entered anew. Events sent during the switch itself
    // are not looked at, because frame() clears the list first.
    EXPECT_EQ(z.frame(), (Events{"enter Idle 0"}));
}

TEST(Animator, HooksAreComponentsOnTheAnimatorsObjectReusedWhenPlacedInData) {
    Zombie z;
    // Added before the first frame, so it is already on the object when the machine looks for its
    // hooks.
    auto& placed = z.root.addComponent<CountingHook>();
    placed.tag = "from data";
    z.frame();
    auto hooks = z.root.getComponents<CountingHook>();
    // Two states name this hook type. The placed component fills the first place and one more is
    // created, giving two and not three.
    ASSERT_EQ(hooks.size(), 2u);  // Idle's and Attack's
    EXPECT_EQ(hooks[0], &placed);
}

TEST(Animator, HookErrorsAndBadNamesAreLoggedAndTheMachineGoesOn) {
    std::string doc = kController;
    // The searched text is 26 characters long and first occurs at Idle, as Walk has no hooks.
    // Attack therefore keeps its CountingHook.
    doc.replace(doc.find("\"hooks\": [\"CountingHook\"]}"), 26,
                "\"hooks\": [\"ThrowingHook\", \"Missing\"]}");
    Zombie z(doc.c_str());
    // Created after the Zombie, so the checks concern what the frames log and not what loading the
    // controller logs.
    RecordingLog log;
    z.frame();
    EXPECT_TRUE(log.contains(LogLevel::Error, "Zombie"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "no AIZombie above"));
    EXPECT_TRUE(
        log.contains(LogLevel::Error, "names hook \"Missing\", which is not a registered component type"));
    EXPECT_EQ(z.animator->currentStateInfo().name, "Idle");

    log.clear();
    // The misspelt name is set twice on purpose: the warning must come once, not per call, or a
    // script that sets it each frame would flood the log.
    z.animator->setFloat("Sped", 1);
    z.animator->setFloat("Sped", 1);
    z.animator->setTrigger("Attack");
    z.frame();
    EXPECT_EQ(log.texts(LogLevel::Warning).size(), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "animator parameter \"Sped\" does not exist"));
    EXPECT_EQ(z.animator->currentStateInfo().name, "Attack");
}

// A controller document and a piece of text that the error for it must contain.
struct BadController {
    const char* doc;
    const char* fragment;
};

class BadControllers : public ::testing::TestWithParam<BadController> {};

TEST_P(BadControllers, AreRefusedWithThePlaceAndReason) {
    auto load = [](std::string_view n) { return n == "c" ? slideClip("c", "", 0, 1, 1) : nullptr; };
    try {
        // Text that is not JSON at all would throw the parser's own error, which the catch below
        // does not take, so the documents must be well formed and wrong only in content.
        controllerFromJson(nlohmann::json::parse(GetParam().doc), load);
        FAIL() << "accepted " << GetParam().doc;
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
    }
}

// Where a fragment begins with a path such as /states/0/clip, the row pins the place as well as
// the reason; the others check the wording alone.
INSTANTIATE_TEST_SUITE_P(
    Controllers, BadControllers,
    ::testing::Values(
        BadController{R"({"states": []})", "at least one state"},
        BadController{R"({"states": [{"name": "A", "clip": "gone"}]})",
                      "/states/0/clip: clip \"gone\" not found"},
        BadController{
            R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})",
            "/transitions/0/to: no state named \"B\""},
        BadController{
            R"({"states": [{"name": "A"}, {"name": "B"}], "transitions": [{"from": "A", "to": "B"}]})",
            "needs conditions or an exit time"},
        BadController{R"({"parameters": [{"name": "Go", "type": "float"}], "states": [{"name": "A"}],
                          "transitions": [{"from": "*", "to": "A", "conditions": [{"trigger": "Go"}]}]})",
                      "conditions/0/trigger: no trigger parameter named \"Go\""},
        BadController{R"({"parameters": [{"name": "S"}], "states": [{"name": "A"}],
                          "transitions": [{"from": "*", "to": "A", "conditions": [{"parameter": "S"}]}]})",
                      "give one of \"greater\" or \"less\""},
        BadController{R"({"parameters": [{"name": "S", "type": "bool"}], "states": [{"name": "A"}]})",
                      "unknown parameter type"},
        BadController{R"({"states": [{"name": "A"}, {"name": "A"}]})", "declared twice"},
        BadController{R"({"states": [{"name": "A"}], "defaultState": "B"})",
                      "/defaultState: no state named"}));

}  // namespace

TEST(Animator, AStateHeldOnItsLastKeyStillPutsBackABoneThatCodeMoved) {
    Zombie z(R"({"parameters": [], "defaultState": "Attack",
                "states": [{"name": "Attack", "clip": "attack"}], "transitions": []})");
    // Six frames of 0.1 s run past the 0.4 s clip, so from here on the sampled value is 14 in each
    // frame.
    for (int i = 0; i < 6; ++i) z.frame();
    ASSERT_NEAR(z.hips.transform().localPosition().x, 14, 1e-5f);
    // The next sample equals the last one. A writer that skipped unchanged values would leave the
    // bone at 0.
    z.hips.transform().setLocalPosition({0, 0, 0});
    z.frame();
    EXPECT_NEAR(z.hips.transform().localPosition().x, 14, 1e-5f);
}

// A clip player on the animator's object has the last word on the bones it animates; what it
// does not animate this frame still shows the animator's pose (Idle holds Hips at x = 5).
namespace {

// setUp runs between two groups of three frames, and x is where Hips must be after the second. As
// setUp is a plain function pointer, a case reaches what it needs through its two arguments.
struct PlayerCase {
    const char* name;
    void (*setUp)(Zombie&, Animation&);
    float x;
};

class AnimatorAndPlayer : public ::testing::TestWithParam<PlayerCase> {};

TEST_P(AnimatorAndPlayer, ThePlayerWinsWhereItWritesAndTheAnimatorShowsElsewhere) {
    Zombie z;
    Animation& player = z.root.addComponent<Animation>();
    // Keeps the player idle during the first three frames, so a case starts from the animator's
    // pose alone.
    player.playAutomatically = false;
    player.addClip(slideClip("hold", "Hips", 9, 9, 1, WrapMode::Loop));
    // Built by hand because it must have a rotation track and no position track: the player then
    // owns the bone's rotation while its position stays with the animator.
    auto turn = std::make_shared<AnimationClip>();
    turn->name = "turn";
    turn->length = 1;
    turn->wrapMode = WrapMode::Loop;
    BoneCurve c;
    c.bone = "Hips";
    c.rotation.add(0, glm::angleAxis(0.5f, glm::vec3(0, 1, 0)));
    turn->curves.push_back(std::move(c));
    player.addClip(turn);
    for (int i = 0; i < 3; ++i) z.frame();
    GetParam().setUp(z, player);
    for (int i = 0; i < 3; ++i) z.frame();
    EXPECT_NEAR(z.hips.transform().localPosition().x, GetParam().x, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Animator, AnimatorAndPlayer,
    ::testing::Values(PlayerCase{"PlayerPlaysTheBone", [](Zombie&, Animation& p) { p.play("hold"); }, 9},
                      PlayerCase{"PlayerStopsAgain",
                                 [](Zombie& z, Animation& p) {
                                     p.play("hold");
                                     // One frame lets the player write 9 first, so the 5 expected
                                     // later proves that the animator took the bone back.
                                     z.frame();
                                     p.stop();
                                 },
                                 5},
                      PlayerCase{"PlayerTurnsTheBoneOnly",
                                 [](Zombie& z, Animation& p) {
                                     // Moved to 0 first, so a 5 at the end must have been written
                                     // afresh and is not left over from the earlier frames.
                                     z.hips.transform().setLocalPosition(glm::vec3(0.0f));
                                     p.play("turn");
                                 },
                                 5},
                      PlayerCase{"PlayerKeptToAnotherBone",
                                 [](Zombie& z, Animation& p) {
                                     SceneObject& spine = z.engine.createObject("Spine", &z.hips);
                                     // Limits "hold" to Spine and what is below it. Its one curve
                                     // is for Hips, the parent, so the playing clip has nothing to
                                     // write there.
                                     p["hold"].addMixingTransform(spine.transform());
                                     z.hips.transform().setLocalPosition(glm::vec3(0.0f));
                                     p.play("hold");
                                 },
                                 5},
                      PlayerCase{"PlayerDisabled",
                                 [](Zombie& z, Animation& p) {
                                     p.play("hold");
                                     z.frame();
                                     // The player is disabled while "hold" is still playing; being
                                     // off must release the bone just as stop() does.
                                     p.setEnabled(false);
                                 },
                                 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {
// Set by the test for a single frame. While it is null the hook does nothing, so later entries are
// harmless.
Animation* stoppedByHook = nullptr;
class StopsPlayerHook : public StateMachineHook {
    RD_DERIVED_COMPONENT(StopsPlayerHook, StateMachineHook)
public:
    void onStateEnter(Animator&, const AnimatorStateInfo&, int) override {
        if (stoppedByHook) stoppedByHook->stop();
    }
};
void StopsPlayerHook::describe(Describe<StopsPlayerHook>&) {}
}  // namespace

// The animator leaves to the clip player the bones it is about to overwrite; when a later hook in
// the same phase stops that player, the animator's pose shows in that very frame.
TEST(Animator, ABoneLeftToAPlayerThatAHookStopsStillGetsThisFramesPose) {
    Zombie z;
    z.engine.types().add<StopsPlayerHook>();
    Animation& player = z.root.addComponent<Animation>();
    player.playAutomatically = false;
    player.addClip(slideClip("hold", "Hips", 9, 9, 1, WrapMode::Loop));
    SceneObject& other = z.engine.createObject("Other");
    // A second bone called Hips, below Other. The second animator's clips move this one and leave
    // the Zombie's bone to the first animator and the player.
    z.engine.createObject("Hips", &other);
    Animator& late = other.addComponent<Animator>();
    // Both states use the same clip, so entering Stop changes no pose and its hook is the one
    // effect that matters.
    late.controller.ptr = controllerFromJson(
        nlohmann::json::parse(R"({"parameters": [{"name": "Go", "type": "trigger"}], "defaultState": "Idle",
            "states": [{"name": "Idle", "clip": "idle"}, {"name": "Stop", "clip": "idle", "hooks": ["StopsPlayerHook"]}],
            "transitions": [{"from": "Idle", "to": "Stop", "conditions": [{"trigger": "Go"}]}]})"),
        [&z](std::string_view n) { return z.clips.at(std::string(n)); });
    player.play("hold");
    for (int i = 0; i < 3; ++i) z.frame();
    // The player must be winning before the hook stops it, or the 5 checked below would prove
    // nothing.
    ASSERT_NEAR(z.hips.transform().localPosition().x, 9, 1e-5f);
    stoppedByHook = &player;
    late.setTrigger("Go");
    z.frame();
    // Reset before the Zombie goes out of scope, as the player it points to goes with it.
    stoppedByHook = nullptr;
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(z.hips.transform().localPosition().x, 5, 1e-5f);
    // Playing again must give the bone back to the player, so the handover also works in the other
    // direction.
    player.play("hold");
    z.frame();
    EXPECT_NEAR(z.hips.transform().localPosition().x, 9, 1e-5f);
}

namespace {
// What ActionHook does on entry. An empty function means nothing, which is its state outside the
// one frame under test.
std::function<void()> hookAction;
class ActionHook : public StateMachineHook {
    RD_DERIVED_COMPONENT(ActionHook, StateMachineHook)
public:
    void onStateEnter(Animator&, const AnimatorStateInfo&, int) override {
        if (hookAction) hookAction();
    }
};
void ActionHook::describe(Describe<ActionHook>&) {}
}  // namespace

// Hooks run while the phase walks its players: a player turned off and on again keeps its turn,
// one left off waits, one destroyed is not touched.
TEST(Animator, PlayersChangedByAHookInThePhaseAreRunAsTheyAreAtTheirTurn) {
    Zombie z(
        R"({"defaultState": "Idle", "states": [{"name": "Idle", "clip": "idle", "hooks": ["ActionHook"]}]})");
    // Registered after the controller was read but before the first frame, which is when the hook
    // has to be found.
    z.engine.types().add<ActionHook>();
    auto player = [&](const char* name) -> Animation& {
        Animation& a = z.engine.createObject(name).addComponent<Animation>();
        // Nothing calls play(): these players start by themselves. Their clip time then counts the
        // turns they were given, 0.1 s per frame.
        a.addClip(slideClip("loop", "", 0, 1, 1, WrapMode::Loop));
        return a;
    };
    Animation& offOn = player("OffOn");
    Animation& off = player("Off");
    Animation& deactivated = player("Deactivated");
    // A scene of its own lets the hook destroy this player by unloading it, without touching the
    // others.
    Scene& doomed = z.engine.createScene("Doomed");
    Animation& freed = z.engine.createObjectIn(doomed, "Freed").addComponent<Animation>();
    freed.addClip(slideClip("loop", "", 0, 1, 1, WrapMode::Loop));
    // Must be set before the first frame, because Idle is entered just then and not again. It
    // captures locals by reference, so it is emptied right after that frame.
    hookAction = [&] {
        z.engine.unloadScene(doomed);  // its player is freed before its turn
        offOn.setEnabled(false);
        offOn.setEnabled(true);
        off.setEnabled(false);
        deactivated.object().setActive(false);
    };
    z.frame();
    hookAction = nullptr;
    // One turn gives 0.1. A player lost from the walk by the switch would show 0, and one listed
    // twice 0.2.
    EXPECT_NEAR(offOn["loop"].time, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(off["loop"].time, 0);
    EXPECT_FLOAT_EQ(deactivated["loop"].time, 0);
    z.frame();
    // A second ordinary frame adds one more step, so the switch left no double entry behind.
    EXPECT_NEAR(offOn["loop"].time, 0.2f, 1e-6f);
}
