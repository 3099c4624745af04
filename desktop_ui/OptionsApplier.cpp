/*
 * Carries the player's options into the running scene and shows direction cues for sounds. An
 * options change goes through apply: restore puts back the values recorded at the last change,
 * then sweep runs change on every component in the scene, which records an original by component
 * instance id before altering it. onFrame lets sweepNew catch components made later and watches
 * the enemies for cues. The order matters: change skips what is already recorded, so without
 * restore the old options would stick.
 */
#include "desktop_ui/OptionsApplier.h"

#include <cmath>
#include <functional>

#include "desktop_ui/CombatEvents.h"
#include "desktop_ui/OptionsService.h"
#include "engine/render.h"
#include "engine/timing.h"
#include "player/CNMouseLook.h"

namespace desktop_ui {

namespace {

bool underTag(const rd::SceneObject& o, std::string_view tag) {
    for (const rd::Transform* t = &o.transform(); t; t = t->parent())
        if (t->object().compareTag(tag)) return true;
    return false;
}

bool isFlash(const rd::SceneObject& o) {
    for (const rd::Transform* t = &o.transform(); t; t = t->parent())
        if (t->object().compareTag("Explosion") || t->object().name().find("Muzzle") != std::string::npos)
            return true;
    return false;
}

// Visits an object before its children, and works on a copy of the child list, so that a change to
// the list during the walk does not break the loop.
void eachObject(rd::SceneObject& o, const std::function<void(rd::SceneObject&)>& f) {
    f(o);
    const std::vector<rd::Transform*> kids = o.transform().children();
    for (rd::Transform* c : kids) eachObject(c->object(), f);
}

}  // namespace

void OptionsApplier::describe(rd::Describe<OptionsApplier>& d) {
    d.field("crosshair", &OptionsApplier::crosshair)
        .field("cue", &OptionsApplier::cue)
        .field("flashScale", &OptionsApplier::flashScale)
        .field("contrastColor", &OptionsApplier::contrastColor)
        .field("cueTime", &OptionsApplier::cueTime)
        .field("cueRadius", &OptionsApplier::cueRadius)
        .field("cueText", &OptionsApplier::cueText)
        .field("cueLeft", &OptionsApplier::cueLeft);
}

void OptionsApplier::onCreate() {
    // The in-game canvas's crosshair: a child of this object, else of its parent (the canvas).
    if (!crosshair)
        if (rd::Transform* t = transform().find("Crosshair")) crosshair = &t->object();
    if (!crosshair && transform().parent())
        if (rd::Transform* t = transform().parent()->find("Crosshair")) crosshair = &t->object();
    // Made before the applier is registered, so that apply finds the dot. One already in the scene
    // is kept.
    if (crosshair && !crosshair->transform().find("Dot")) makeDot(*crosshair);
    if (!cue)
        if (rd::Transform* t = transform().find("SoundCue")) cue = t->object().getComponent<rd::Text>();
    if (cue) cue->object().setActive(false);
    auto& engine = object().engine();
    applier_ = engine.service<OptionsService>().addApplier([this](const PlayerOptions& o) { apply(o); });
    hurt_ = engine.service<CombatEvents>().onHurt([this](const HurtEvent& e) {
        if (!options_.accessibility.soundCues || !e.hasSource) return;
        // A projectile's wound has its own sound of impact; the zombie's strike is the one to see.
        for (rd::SceneObject* b : object().engine().findAllWithTag("BulletEnemy"))
            if (glm::length(b->transform().position() - e.source) < 0.01f) return;
        showCue("Strike", e.source);
    });
}

// Builds the centre dot: an empty holder that apply switches on and off, with two images inside.
// The outline is 6 units wide and the core 4, which leaves a rim of 1 on each side.
void OptionsApplier::makeDot(rd::SceneObject& cross) {
    auto& engine = object().engine();
    auto part = [&](rd::SceneObject& parent, const char* name, float size,
                    glm::vec4 color) -> rd::SceneObject& {
        rd::SceneObject& o = engine.createObject(name, &parent);
        o.setLayer(parent.layer());
        auto& rt = o.addComponent<rd::RectTransform>();
        rt.sizeDelta = {size, size};
        if (color.a > 0) {
            auto& img = o.addComponent<rd::Image>();
            img.color = color;
            img.raycastTarget = false;
        }
        return o;
    };
    rd::SceneObject& dot = part(cross, "Dot", 6, {0, 0, 0, 0});
    // The name matters: apply leaves parts with "Outline" in their name uncoloured.
    part(dot, "DotOutline", 6, {0, 0, 0, 0.6f});
    part(dot, "DotCore", 4, {1, 1, 1, 0.9f});
    dot.setActive(false);
}

void OptionsApplier::onDestroy() {
    auto& engine = object().engine();
    // The registered function captures this component, so it must not outlive it.
    if (auto* s = engine.findService<OptionsService>()) s->removeApplier(applier_);
    if (auto* s = engine.findService<CombatEvents>()) s->unsubscribe(hurt_);
    // The scene goes with it: nothing to give back.
}

void OptionsApplier::apply(const PlayerOptions& o) {
    // Comes first, while the records still belong to the old options. An inverted look shows why:
    // 2 became -2, goes back to 2 here and is negated again only if the new options ask for it;
    // without this step it would stay at -2 whatever they say.
    restore();
    options_ = o;
    lastSweep_ = -1000;
    sweep();
    const Accessibility& a = o.accessibility;
    if (crosshair) {
        crosshair->transform().setLocalScale(glm::vec3(a.crosshairSize, a.crosshairSize, 1));
        float rgb[3];
        crosshairRgb(a.crosshairColor, rgb);
        eachObject(*crosshair, [&](rd::SceneObject& part) {
            auto* img = part.getComponent<rd::Image>();
            if (!img || part.name().find("Outline") != std::string::npos) return;
            img->color = {rgb[0], rgb[1], rgb[2], img->color.a};
        });
        if (rd::Transform* dot = crosshair->transform().find("Dot")) dot->object().setActive(a.crosshairDot);
    }
}

// Writes recorded values back to the components that still exist, matched by instance id; records
// of destroyed ones are dropped by the clearing at the end. Mesh renderers, particle systems and
// images can share colors_, as an id belongs to one component.
void OptionsApplier::restore() {
    rd::Scene* scene = object().scene();
    if (!scene) return;
    for (rd::SceneObject* root : scene->roots())
        eachObject(*root, [&](rd::SceneObject& o) {
            for (const auto& c : o.components()) {
                if (!c) continue;
                const int id = c->instanceId();
                if (auto* r = dynamic_cast<rd::MeshRenderer*>(c.get())) {
                    if (auto it = colors_.find(id); it != colors_.end()) r->color = it->second;
                    if (auto it = textures_.find(id); it != textures_.end()) r->texture = it->second;
                    if (auto it = materials_.find(id); it != materials_.end()) r->material = it->second;
                } else if (auto* l = dynamic_cast<rd::Light*>(c.get())) {
                    if (auto it = intensities_.find(id); it != intensities_.end()) l->intensity = it->second;
                } else if (auto* p = dynamic_cast<rd::ParticleSystem*>(c.get())) {
                    if (auto it = colors_.find(id); it != colors_.end()) p->startColor = it->second;
                } else if (auto* img = dynamic_cast<rd::Image*>(c.get())) {
                    if (auto it = colors_.find(id); it != colors_.end()) img->color = it->second;
                } else if (auto* look = dynamic_cast<CNMouseLook*>(c.get())) {
                    if (auto it = sensitivities_.find(id); it != sensitivities_.end())
                        look->sensitivityY = it->second;
                }
            }
        });
    colors_.clear();
    intensities_.clear();
    textures_.clear();
    materials_.clear();
    sensitivities_.clear();
}

void OptionsApplier::sweep() {
    rd::Scene* scene = object().scene();
    if (!scene) return;
    // Read before the walk, so a component made during it has a higher id and is left for
    // sweepNew.
    seenId_ = object().engine().lastInstanceId();
    // Pooled enemies and effects sit inactive in the scene from the start: they are changed too,
    // once, and what comes later is found by sweepNew.
    for (rd::SceneObject* root : scene->roots())
        eachObject(*root, [&](rd::SceneObject& o) {
            for (const auto& c : o.components())
                if (c) change(*c);
        });
}

void OptionsApplier::sweepNew() {
    rd::Scene* scene = object().scene();
    auto& engine = object().engine();
    const int last = engine.lastInstanceId();
    // Nothing made since the last look: the steady frame walks nothing.
    if (!scene || last == seenId_) return;
    const int after = seenId_;
    seenId_ = last;
    // These are the types change handles: one missing here would be altered by sweep but not when
    // made later.
    for (const rd::ClassInfo* type : {&rd::classInfoOf<rd::MeshRenderer>(), &rd::classInfoOf<rd::Light>(),
                                      &rd::classInfoOf<rd::ParticleSystem>(), &rd::classInfoOf<rd::Image>(),
                                      &rd::classInfoOf<CNMouseLook>(), &rd::classInfoOf<rd::Camera>()})
        for (rd::Component* c : engine.allOfTypeSince(*type, after))
            if (c->object().scene() == scene) change(*c);
}

// Alters one component under the current options. A record means it was already handled, which
// keeps a factor from being applied twice: at flashScale 0.5 an intensity of 4 becomes 2 and must
// not go on to 1.
void OptionsApplier::change(rd::Component& c) {
    rd::SceneObject& o = c.object();
    const Accessibility& a = options_.accessibility;
    const int id = c.instanceId();
    if (auto* r = dynamic_cast<rd::MeshRenderer*>(&c)) {
        if (colors_.contains(id)) return;
        if (a.highContrastEnemies && underTag(o, "Enemy")) {
            colors_[id] = r->color;
            textures_[id] = r->texture;
            materials_[id] = r->material;
            r->color = contrastColor;
            r->texture = {};
            r->material = {};
        } else if (a.reduceFlashes && isFlash(o)) {
            colors_[id] = r->color;
            // Alpha is scaled along with the colour: at 0.5, (1, 0.8, 0.6, 1) becomes (0.5, 0.4,
            // 0.3, 0.5).
            r->color = glm::vec4(glm::vec3(r->color) * flashScale, r->color.a * flashScale);
        }
    } else if (auto* l = dynamic_cast<rd::Light*>(&c)) {
        if (a.reduceFlashes && !intensities_.contains(id) && isFlash(o)) {
            intensities_[id] = l->intensity;
            l->intensity *= flashScale;
        }
    } else if (auto* p = dynamic_cast<rd::ParticleSystem*>(&c)) {
        if (a.reduceFlashes && !colors_.contains(id) && isFlash(o)) {
            colors_[id] = p->startColor;
            p->startColor.a *= flashScale;
        }
    } else if (auto* img = dynamic_cast<rd::Image*>(&c)) {
        // The blood overlay: the full-screen "Damage" image of the in-game canvas.
        if (a.reduceFlashes && o.name() == "Damage" && o.transform().parent() &&
            o.transform().parent()->object().name() == "Canvas" && !colors_.contains(id)) {
            colors_[id] = img->color;
            img->color.a *= flashScale;
        }
    } else if (auto* look = dynamic_cast<CNMouseLook*>(&c)) {
        if (!sensitivities_.contains(id)) {
            sensitivities_[id] = look->sensitivityY;
            if (options_.invertLook) look->sensitivityY = -look->sensitivityY;
        }
    } else if (auto* cam = dynamic_cast<rd::Camera*>(&c)) {
        // Not recorded: the options hold a full value, not a factor, so writing it again does no
        // harm.
        if (o.compareTag("MainCamera")) cam->fieldOfView = options_.fieldOfView;
    }
}

void OptionsApplier::onFrame() {
    const long frame = rd::Time::frameCount();
    // The second test catches a frame count that started again from a lower number; otherwise the
    // next look could be far off.
    if (frame - lastSweep_ >= 30 || frame < lastSweep_) {
        lastSweep_ = frame;
        sweepNew();
    }
    object().engine().service<CombatEvents>().watch();
    if (options_.accessibility.soundCues) watchSounds();
    cueLeft = std::max(0.0f, cueLeft - rd::Time::deltaTime());
    if (cue) cue->object().setActive(cueLeft > 0);
}

// Starts a cue, replacing one that is showing. Text and time are set even without a text object in
// the scene. The angle is 0 for ahead, so a source to the right (local x 1, z 0) puts the text at
// (cueRadius, 0); without a main camera it goes to the top.
void OptionsApplier::showCue(const std::string& text, const glm::vec3& from) {
    cueText = text;
    cueLeft = cueTime;
    if (!cue) return;
    float angle = 0;
    if (rd::SceneObject* cam = object().engine().findWithTag("MainCamera")) {
        glm::vec3 local = cam->transform().inverseTransformDirection(from - cam->transform().position());
        angle = std::atan2(local.x, local.z);
    }
    cue->text = text;
    if (auto* rt = cue->object().getComponent<rd::RectTransform>())
        rt->anchoredPosition = {cueRadius * std::sin(angle), cueRadius * std::cos(angle)};
    cue->object().setActive(true);
}

// Compares each enemy with what the last call saw of it, kept by instance id. An enemy seen for
// the first time has nothing to compare with and so gives no cue.
void OptionsApplier::watchSounds() {
    auto& engine = object().engine();
    rd::SceneObject* cam = engine.findWithTag("MainCamera");
    const float dt = rd::Time::deltaTime();
    for (rd::SceneObject* e : engine.findAllWithTag("Enemy")) {
        const int id = e->instanceId();
        // Spotting: the enemy's state turns to attack (its taunt plays then).
        for (const auto& c : e->components()) {
            if (!c) continue;
            const rd::FieldInfo* f = c->classInfo().field("state");
            if (!f) continue;
            rd::json v = f->save(static_cast<const rd::Component*>(c.get()), rd::SaveContext{});
            // A state may save as text or as a number; dump turns 2 into "2", so both forms
            // compare as strings.
            std::string state = v.is_string() ? v.get<std::string>() : v.dump();
            auto it = enemyStates_.find(id);
            if (it != enemyStates_.end() && it->second != state && (state == "ATTACK" || state == "2"))
                showCue("Spotted", e->transform().position());
            enemyStates_[id] = state;
            break;
        }
        // Steps behind: an enemy walking within earshot behind the view.
        const glm::vec3 pos = e->transform().position();
        auto last = enemyPositions_.find(id);
        // Moving means faster than 0.5 units a second: at 60 frames a second, more than about
        // 0.0083 in this one.
        const bool moving = last != enemyPositions_.end() && glm::length(pos - last->second) > 0.5f * dt;
        enemyPositions_[id] = pos;
        float& cool = stepCooldown_[id];
        cool = std::max(0.0f, cool - dt);
        if (!cam || !moving || cool > 0) continue;
        glm::vec3 local = cam->transform().inverseTransformDirection(pos - cam->transform().position());
        local.y = 0;
        // Behind means more than about 107 degrees from ahead. At (3, 0, -4) the length is 5, and
        // -4 < -1.5 gives a cue; at (4, 0, -1), almost beside the view, -1 is not below -1.24.
        if (glm::length(local) < 10 && local.z < -0.3f * glm::length(local)) {
            showCue("Footsteps behind", pos);
            cool = 4;
        }
    }
}

}  // namespace desktop_ui
