/*
 * Loads animation data through the engine's asset system as a game would: clips, rigs and animator
 * controllers by relative path, clips through a component's described field, and faulty files from
 * a temporary folder. The checks cover the loaded values, the logged errors and, for a rig, the
 * bones that are built and then moved by a clip. The asset loaders have to be registered before a
 * load, which the tests do through the AnimationSystem service, an Animation component or a direct
 * call.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <glm/gtx/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/animation/animation_system.h"
#include "engine/animation/animation_test_support.h"
#include "engine/animation/controller.h"
#include "engine/animation/rig.h"
#include "engine/log.h"

using namespace rd;
namespace fs = std::filesystem;

namespace {

// Every sample file, and every clip the build generated, loads through the engine's loaders.
TEST(AnimationAssets, SampleAndGeneratedDataLoad) {
    Engine e;
    e.service<AnimationSystem>();
    RecordingLog log;
    std::vector<std::string> paths;
    // Collects paths relative to the asset root, such as "clips/a.json", since that is the form
    // load() takes. Subfolders are not searched.
    auto list = [&](const fs::path& root, const char* dir) {
        for (auto& f : fs::directory_iterator(root / dir))
            if (f.path().extension() == ".json")
                paths.push_back(std::string(dir) + "/" + f.path().filename().string());
    };
    list(e.assets().root(), "clips");
    list(e.assets().root(), "rigs");
    list(e.assets().root(), "animators");
    // Remembered so the check below can tell that the generated folder added something; an empty
    // one would otherwise pass unnoticed.
    size_t handWritten = paths.size();
    list(RD_GENERATED_ASSETS_DIR, "clips");
    ASSERT_GT(paths.size(), handWritten) << "no generated clips in " << RD_GENERATED_ASSETS_DIR;
    for (auto& p : paths) {
        // The folder decides the type to load as; what is neither a clip nor a rig is taken as a
        // controller.
        bool ok = p.starts_with("clips/")  ? e.assets().load<AnimationClip>(p) != nullptr
                  : p.starts_with("rigs/") ? e.assets().load<Rig>(p) != nullptr
                                           : e.assets().load<AnimatorController>(p) != nullptr;
        EXPECT_TRUE(ok) << p;
    }
    // The message calls front() on a list that is empty when all is well. That works because the
    // streamed part is evaluated only if the check fails.
    EXPECT_TRUE(log.texts(LogLevel::Error).empty()) << log.texts(LogLevel::Error).front();
}

TEST(AnimationAssets, SceneDataNamesClipsByPathAndTheyBecomeStates) {
    Engine e;
    auto& o = e.createObject("Weapon");
    auto& anim = o.addComponent<Animation>();  // registers the loaders itself
    // Goes through the field description, as scene loading does, rather than calling addClip.
    const FieldInfo* f = classInfoOf<Animation>().field("clips");
    ASSERT_NE(f, nullptr);
    LoadContext ctx;
    // The field knows its asset type at run time only, so the resolver passes a type_info instead
    // of a template argument.
    ctx.resolveAsset = [&e](std::string_view p, const std::type_info& t) { return e.assets().load(p, t); };
    f->load(&anim, nlohmann::json::array({"clips/weapon_recoil.json", "clips/zombie_idle.json"}), ctx);
    ASSERT_EQ(anim.states().size(), 2u);
    EXPECT_EQ(anim.states()[0]->name(), "weapon_recoil");
    EXPECT_FLOAT_EQ(anim["weapon_recoil"].length(), 0.25f);
    // Nothing set the mode on the state; it comes from the clip file.
    EXPECT_EQ(anim["zombie_idle"].wrapMode, WrapMode::Loop);
}

TEST(AnimationAssets, ABadFileIsRefusedWithItsPathAndThePlaceInIt) {
    // The process id keeps test runs at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("rd_anim_assets_" + std::to_string(::getpid()));
    fs::create_directories(dir / "clips");
    // The key has three numbers where a position needs four. The stream is a temporary, so the
    // file is written and closed by the end of the statement.
    std::ofstream(dir / "clips/bad.json")
        << R"({"curves": [{"bone": "A", "position": {"keys": [[0, 1, 2]]}}]})";
    std::ofstream(dir / "clips/broken.json") << "{";
    Engine e(EngineConfig{.assetsDir = dir, .logToStderr = false});
    registerAnimationAssets(e.assets());
    RecordingLog log;
    // A bad file gives null and a log entry, not an exception, so one engine can go through all
    // three failures.
    EXPECT_EQ(e.assets().load<AnimationClip>("clips/bad.json"), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error,
                             "clips/bad.json\": /curves/0/position/keys/0: expected [time, x, y, z]"));
    EXPECT_EQ(e.assets().load<AnimationClip>("clips/broken.json"), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "not valid JSON"));
    EXPECT_EQ(e.assets().load<AnimationClip>("clips/none.json"), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "file not found"));
    fs::remove_all(dir);
}

TEST(AnimationAssets, RigBuildsItsBonesInRestPoseOnceAndAGeneratedCycleMovesThem) {
    Engine e;
    e.service<AnimationSystem>();
    auto rig = e.assets().load<Rig>("rigs/humanoid.json");
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->bones.size(), 20u);
    auto& body = e.createObject("Body");
    auto bones = buildRig(body, *rig);
    ASSERT_EQ(bones.size(), 20u);
    Transform* arm = body.transform().find("Hips/Spine/Spine1/Chest/LeftShoulder/LeftArm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->localPosition(), glm::vec3(-0.12f, 0, 0));
    EXPECT_EQ(buildRig(body, *rig), bones);  // the bones are there: reused
    // A second Hips beside the first would make this 2.
    EXPECT_EQ(body.transform().childCount(), 1u);

    auto& anim = body.addComponent<Animation>();
    anim.addClip(e.assets().load<AnimationClip>("clips/walk_cycle.json"));
    anim.play("walk_cycle");
    Transform* leg = body.transform().find("Hips/LeftUpLeg");
    // Taken before the frame, so the pose can be measured against it afterwards.
    glm::quat rest = leg->localRotation();
    e.runFrame(0.25f);  // a quarter cycle: the leg at its 30 degree peak
    // Multiplying by the inverse rest rotation leaves the turn away from rest, so a rest pose that
    // is itself rotated does not change the angle.
    EXPECT_NEAR(glm::degrees(glm::angle(leg->localRotation() * glm::inverse(rest))), 30, 0.5f);
    EXPECT_NEAR(body.transform().find("Hips")->localPosition().y, 0.97f, 1e-4f);
}

}  // namespace
