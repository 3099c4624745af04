/*
 * Hands the children over before it asks the engine to destroy the object, so they are no longer
 * below it when it goes.
 */
#include "weapons/DetachChildrenAndDestroy.h"

#include <vector>

#include "engine/engine.h"

void DetachChildrenAndDestroy::describe(rd::Describe<DetachChildrenAndDestroy>&) {}

void DetachChildrenAndDestroy::onFirstFrame() {
    rd::Transform& self = transform();
    if (!self.parent()) {
        self.detachChildren();
    } else {
        // A copy of the list: reparenting changes it.
        std::vector<rd::Transform*> children = self.children();
        for (rd::Transform* c : children) c->setParent(self.parent(), true);
    }
    object().engine().destroy(object());
}
