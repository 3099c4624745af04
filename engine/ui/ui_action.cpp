/*
 * Turns lists of bound calls in scene data into UiAction values and back, and runs them. Loading
 * has two stages: load checks the JSON and looks up each type and operation at once, while object
 * paths are left to functions given to ctx.defer, since the objects they name are looked up only
 * after the value is read. add binds a live component directly, with nothing left to resolve. copy
 * points the references of a duplicated action at the duplicates, and invoke makes the calls in
 * list order.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"

namespace rd {

namespace {

// Keys outside this list are refused before the required ones are read, so a misspelt key is
// reported by its own name rather than as a missing "object".
const char* kCallKeys[] = {"object", "component", "method", "arg"};

// The result refers into the JSON itself, so it lasts only as long as that document; code that
// runs later has to take a copy.
const std::string& requireText(const json& call, const char* key) {
    auto it = call.find(key);
    if (it == call.end()) throw DataError(std::string("a bound call needs \"") + key + "\"");
    if (!it->is_string()) throw DataError(std::string("\"") + key + "\" must be a text");
    return it->get_ref<const std::string&>();
}

/// The argument as the operation takes it; object arguments are resolved with the scene.
void loadArg(UiCall& call, const json* arg, LoadContext& ctx) {
    const OperationInfo& op = *call.op;
    // A null pointer means the key is absent. A written "arg": null arrives as a pointer to a JSON
    // null instead, and only operations of kind None accept it.
    if (!arg) {
        if (op.arg != ValueKind::None)
            throw DataError("operation \"" + op.name + "\" takes an argument (" + valueKindName(op.arg) +
                            ")");
        return;
    }
    LoadContext::Scope scope(ctx, "arg");
    auto wrong = [&] {
        return DataError(std::string("expected ") + valueKindName(op.arg) + " for \"" + op.name + "\"");
    };
    switch (op.arg) {
        case ValueKind::Int:
            // 3.0 is refused here, because the JSON library stores it as a float and not as an
            // integer.
            if (!arg->is_number_integer()) throw wrong();
            call.arg = Value(arg->get<std::int32_t>());
            return;
        case ValueKind::Float:
            // Integers pass too, so 3 becomes 3.0f.
            if (!arg->is_number()) throw wrong();
            call.arg = Value(arg->get<float>());
            return;
        case ValueKind::Bool:
            if (!arg->is_boolean()) throw wrong();
            call.arg = Value(arg->get<bool>());
            return;
        case ValueKind::Text:
            if (!arg->is_string()) throw wrong();
            call.arg = Value(arg->get<std::string>());
            return;
        case ValueKind::TextList: {
            if (!arg->is_array()) throw wrong();
            std::vector<std::string> list;
            // One element that is not a text refuses the whole list; an empty array gives an empty
            // list.
            for (auto& e : *arg) {
                if (!e.is_string()) throw wrong();
                list.push_back(e.get<std::string>());
            }
            call.arg = Value(std::move(list));
            return;
        }
        case ValueKind::Object: {
            if (!arg->is_string()) throw DataError("expected an object path for \"" + op.name + "\"");
            std::string path = arg->get<std::string>();
            UiCall* target = &call;
            // Until this runs the argument stays unset. The function holds a pointer to the call
            // and a reference to ctx, so both must stay in place until the deferred work is done;
            // the path is copied.
            ctx.defer(
                [target, path, &ctx] {
                    SceneObject* o = ctx.resolveObject(path);
                    if (!o) throw DataError("reference \"" + path + "\" names no object");
                    target->arg = Value(Ref<SceneObject>(o));
                },
                ctx.jsonPath());
            return;
        }
        // The integer test has to come before is_number, which is true for integers as well and
        // would turn 3 into a float. A JSON null leaves the argument unset, and lists and objects
        // are refused.
        case ValueKind::None:
            // The operation reads the boxed value itself.
            if (arg->is_number_integer())
                call.arg = Value(arg->get<std::int32_t>());
            else if (arg->is_number())
                call.arg = Value(arg->get<float>());
            else if (arg->is_boolean())
                call.arg = Value(arg->get<bool>());
            else if (arg->is_string())
                call.arg = Value(arg->get<std::string>());
            else if (!arg->is_null())
                throw DataError("expected a number, a bool or a text");
            return;
    }
}

}  // namespace

void UiAction::invoke() const {
    auto snapshot = calls;  // an operation may rebind this very action
    for (const UiCall& call : snapshot) {
        // Entries without an operation or a type are passed over silently, unlike a lost target,
        // which is logged.
        if (!call.op || !call.type) continue;
        Component* c = call.component.get();
        SceneObject* o = call.object.get();
        // When the component reference is empty but the object still exists, a component of the
        // bound type is looked for on that object.
        if (!c && o) c = detail::findComponentOn(o, *call.type);
        if (!c) {
            Log::error("UI action " + std::string(call.type->name) + "." + call.op->name + ": " +
                       (o ? o->path() + " has no " + call.type->name : std::string("its object is gone")));
            // One lost target does not stop the calls after it.
            continue;
        }
        c->object().engine().callOperation(*c, *call.op, call.arg);
    }
}

void UiAction::add(Component& target, std::string_view operation, Value arg) {
    const ClassInfo& ci = target.classInfo();
    const OperationInfo* op = ci.operation(operation);
    // Thrown before anything is appended, so a wrong name leaves the list as it was.
    if (!op) throw SetupError(ci.name + " has no operation \"" + std::string(operation) + "\"");
    UiCall call;
    call.object = Ref<SceneObject>(&target.object());
    call.type = &ci;
    call.component = Ref<Component>(&target);
    call.op = op;
    call.arg = std::move(arg);
    calls.push_back(std::move(call));
}

// "arg" is written only when one is set, so a call loaded without an argument comes back without
// the key. A target object that is gone is written as null.
void FieldCodec<UiAction>::save(const UiAction& v, const SaveContext& ctx, json& out) {
    json a = json::array();
    for (const UiCall& c : v.calls) {
        json j = json::object();
        SceneObject* o = c.object.get();
        j["object"] = o ? json(detail::objectPathFor(*o, ctx)) : json(nullptr);
        j["component"] = c.type ? c.type->name : "";
        j["method"] = c.op ? c.op->name : "";
        if (!c.arg.isNone()) j["arg"] = valueToJson(c.arg, ctx);
        a.push_back(std::move(j));
    }
    out = std::move(a);
}

// A null value means no calls. The list must not grow, shrink or move between this method and the
// deferred functions, which hold pointers to its elements.
void FieldCodec<UiAction>::load(UiAction& v, const json& j, LoadContext& ctx) {
    if (j.is_null()) {
        v.calls.clear();
        return;
    }
    if (!j.is_array()) throw DataError("expected a list of calls ({\"object\", \"component\", \"method\"})");
    Engine* engine = Engine::currentOrNull();
    if (!engine) throw DataError("no engine to look component types up in");
    // Sized first: deferred resolution writes into the elements later.
    v.calls.clear();
    v.calls.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        LoadContext::Scope scope(ctx, std::to_string(i));
        const json& e = j[i];
        if (!e.is_object())
            throw DataError("expected a call object ({\"object\", \"component\", \"method\"})");
        for (auto& [k, _] : e.items())
            if (std::find(std::begin(kCallKeys), std::end(kCallKeys), k) == std::end(kCallKeys))
                throw DataError("unknown key \"" + k + "\" (object, component, method, arg)");
        UiCall& call = v.calls[i];
        const std::string& path = requireText(e, "object");
        const std::string& type = requireText(e, "component");
        const std::string& method = requireText(e, "method");
        call.type = engine->types().find(type);
        if (!call.type) throw DataError("unknown component type \"" + type + "\"");
        call.op = call.type->operation(method);
        if (!call.op) throw DataError(type + " has no operation \"" + method + "\"");
        auto arg = e.find("arg");
        // The type and operation must be set by now: loadArg reads the operation to learn which
        // kind of argument it takes.
        loadArg(call, arg == e.end() ? nullptr : &*arg, ctx);
        UiCall* target = &call;
        // Object and component are assigned together after both lookups succeed, so a failed
        // lookup leaves neither set. The path is captured by value because the JSON may be gone by
        // then.
        ctx.defer(
            [target, path, &ctx] {
                SceneObject* o = ctx.resolveObject(path);
                if (!o) throw DataError("reference \"" + path + "\" names no object");
                Component* c = detail::findComponentOn(o, *target->type);
                if (!c) throw DataError("object \"" + path + "\" has no " + target->type->name);
                target->object = Ref<SceneObject>(o);
                target->component = Ref<Component>(c);
            },
            ctx.jsonPath());
    }
}

// Copies everything first, then replaces each reference with what ctx.map gives for it. Type and
// operation pointers are shared with the source.
void FieldCodec<UiAction>::copy(UiAction& d, const UiAction& s, const CopyContext& ctx) {
    d.calls = s.calls;
    for (UiCall& c : d.calls) {
        c.object = Ref<SceneObject>(ctx.map(c.object.get()));
        c.component = Ref<Component>(ctx.map(c.component.get()));
        // An object passed as an argument is a reference too; without this step a copied tree
        // would hand the source's object to its operation.
        if (c.arg.kind() == ValueKind::Object) c.arg = Value(Ref<SceneObject>(ctx.map(c.arg.asObject())));
    }
}

}  // namespace rd
