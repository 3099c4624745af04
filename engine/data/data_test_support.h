/*
 * Provides a sample component whose fields cover numbers, text, a vector, an enumeration, object
 * references and lists, for tests that save and load data. The describe functions bind each member
 * to the name used for it in data. PoolItem is the nested record, held in a list by Sample.
 */
#pragma once
// A throwaway assets folder and engine for the data tests.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/engine.h"
#include "engine/scenes.h"
#include "tests/support/temp_dir.h"

namespace rd::test {

enum class Mood { Calm, Angry };
RD_ENUM_NAMES(Mood, {Mood::Calm, "Calm"}, {Mood::Angry, "Angry"})

struct PoolItem {
    RD_RECORD(PoolItem)
    int amountToPool = 0;
    TemplateRef objectToPool;
    bool shouldExpand = false;
};
// A member left out here keeps its C++ default and is unknown to the data code.
inline void PoolItem::describe(Describe<PoolItem>& d) {
    d.field("amountToPool", &PoolItem::amountToPool)
        .field("objectToPool", &PoolItem::objectToPool)
        .field("shouldExpand", &PoolItem::shouldExpand);
}

class Sample : public Component {
    RD_COMPONENT(Sample)
public:
    // Shared by all Samples, so a test that changes it affects later ones in the same process.
    static int counter;
    int health = 100;
    float speed = 2.5f;
    bool armed = false;
    std::string title = "默认";
    glm::vec3 offset{0, 1, 0};
    Mood mood = Mood::Calm;
    Ref<SceneObject> target;
    std::vector<PoolItem> items;
    std::vector<Ref<SceneObject>> waypoints;
};
inline int Sample::counter = 3;
inline void Sample::describe(Describe<Sample>& d) {
    d.field("health", &Sample::health)
        .field("speed", &Sample::speed)
        .field("armed", &Sample::armed)
        .field("title", &Sample::title)
        .field("offset", &Sample::offset)
        .field("mood", &Sample::mood)
        .field("target", &Sample::target)
        .field("items", &Sample::items)
        .field("waypoints", &Sample::waypoints)
        .staticField("counter", &Sample::counter);
}

}  // namespace rd::test
