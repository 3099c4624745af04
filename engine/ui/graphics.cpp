/*
 * Binds the fields of the graphic components to their names in data, and saves and loads sprites
 * as JSON. A sprite is read from a bare texture path or from an object; load resolves the texture
 * through the context, derives rect and name from it, then lets the object's own keys override
 * them. Save writes the object form, or null for a sprite with no texture.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/ui.h"

namespace rd {

void Graphic::describe(Describe<Graphic>& d) {
    d.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
}

void Text::describe(Describe<Text>& d) {
    d.field("text", &Text::text)
        .field("font", &Text::font)
        .field("fontSize", &Text::fontSize)
        .field("alignment", &Text::alignment);
}

void Image::describe(Describe<Image>& d) {
    d.field("sprite", &Image::sprite)
        .field("imageType", &Image::type)  // "type" names the component in data
        .field("fillMethod", &Image::fillMethod)
        .field("fillAmount", &Image::fillAmount_)
        .field("cornerRadius", &Image::cornerRadius)
        .field("edgeBand", &Image::edgeBand);
}

// Clamped on reading as well as in the setter, because describe binds fillAmount_ directly and
// data can put a value outside 0..1 there.
float Image::fillAmount() const { return std::clamp(fillAmount_, 0.0f, 1.0f); }
void Image::setFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0f, 1.0f); }

Sprite Sprite::create(std::shared_ptr<const Texture> texture, Rect rect, glm::vec2 pivot, std::string name) {
    Sprite s;
    s.texture = std::move(texture);
    s.rect = rect;
    s.pivot = pivot;
    s.name = std::move(name);
    return s;
}

std::string Sprite::toString() const { return name + " (Sprite)"; }

void FieldCodec<Sprite>::save(const Sprite& v, const SaveContext&, json& out) {
    if (!v.texture) {
        out = nullptr;
        return;
    }
    json j = json::object();
    j["texture"] = v.path.empty() ? json(nullptr) : json(v.path);
    j["rect"] = {v.rect.x, v.rect.y, v.rect.width, v.rect.height};
    j["pivot"] = {v.pivot.x, v.pivot.y};
    out = std::move(j);
}

// The result is built in a local and moved into v at the end, so a DataError leaves v as it was.
void FieldCodec<Sprite>::load(Sprite& v, const json& j, LoadContext& ctx) {
    if (j.is_null()) {
        v = {};
        return;
    }
    // Points at the whole value for the short form, or at its "texture" member for the object
    // form; both then share the checks below.
    const json* texturePath = &j;
    if (j.is_object()) {
        // A misspelt key is an error, not a silently ignored setting.
        for (auto& [k, _] : j.items())
            if (k != "texture" && k != "rect" && k != "pivot" && k != "name")
                throw DataError("unknown sprite key \"" + k + "\" (texture, rect, pivot, name)");
        auto it = j.find("texture");
        if (it == j.end()) throw DataError("a sprite needs a \"texture\"");
        texturePath = &*it;
    }
    if (!texturePath->is_string()) throw DataError("expected a texture path or a sprite object");
    std::string path = texturePath->get<std::string>();
    if (!ctx.resolveAsset) throw DataError("no assets can be loaded here");
    // The static cast relies on resolveAsset returning the type it was asked for.
    auto tex = std::static_pointer_cast<const Texture>(ctx.resolveAsset(path, typeid(Texture)));
    if (!tex) throw DataError("texture \"" + path + "\" not found");
    Sprite s;
    s.texture = tex;
    s.path = path;
    // Without a "rect" the sprite covers the whole texture.
    s.rect = {0, 0, float(tex->width), float(tex->height)};
    // "ui/heart.png" becomes "heart". With no slash, npos + 1 wraps to 0 and the whole path is
    // kept; with no dot, the whole file name is.
    s.name = path.substr(path.find_last_of('/') + 1);
    s.name = s.name.substr(0, s.name.find_last_of('.'));
    if (j.is_object()) {
        if (auto it = j.find("rect"); it != j.end()) {
            LoadContext::Scope scope(ctx, "rect");
            float r[4];
            loadFloats(r, 4, *it);
            if (r[2] < 0 || r[3] < 0) throw DataError("a sprite's width and height must not be negative");
            s.rect = {r[0], r[1], r[2], r[3]};
        }
        if (auto it = j.find("pivot"); it != j.end()) {
            LoadContext::Scope scope(ctx, "pivot");
            // Fills x and y through the address of x, as glm::vec2 holds them side by side.
            loadFloats(&s.pivot.x, 2, *it);
        }
        if (auto it = j.find("name"); it != j.end()) {
            if (!it->is_string()) throw DataError("a sprite's name is a text");
            s.name = it->get<std::string>();
        }
    }
    v = std::move(s);
}

}  // namespace rd
