#pragma once
// A linked shader program and its uniforms, looked up once by name. Needs a current GL context
// (3.3 core or ES 3.0); main thread only.
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/backends/gl/gl_shaders.h"

namespace rd::gl {

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// Compiles and links both stages for a dialect. Returns false with the compiler's log
    /// (prefixed by the program's name and stage) in `error`; the program stays unusable.
    bool build(const ShaderSource& source, GlslDialect dialect, std::string* error);
    bool valid() const { return id_ != 0; }
    unsigned id() const { return id_; }
    void use() const;

    /// The location of a uniform, cached; -1 when the program has none of that name (setting it
    /// is then a no-op, as GL defines).
    int uniform(const char* name);
    void set(const char* name, float v);
    void set(const char* name, int v);
    void set(const char* name, const glm::ivec2& v);
    void set(const char* name, const glm::vec2& v);
    void set(const char* name, const glm::vec3& v);
    void set(const char* name, const glm::vec4& v);
    void set(const char* name, const glm::mat3& v);
    void set(const char* name, const glm::mat4& v);
    /// Arrays of vec4 (light tables, part colours) and of matrices (part placements).
    void set(const char* name, const glm::vec4* v, int count);
    void set(const char* name, const glm::mat3* v, int count);
    void set(const char* name, const glm::mat4* v, int count);

private:
    unsigned id_ = 0;
    std::unordered_map<std::string, int> locations_;
};

/// Compiles one stage alone (compile checks); 0 and the log in `error` on failure.
unsigned compileStage(unsigned stage, const char* body, GlslDialect dialect, std::string* error,
                      const char* defines = nullptr);

}  // namespace rd::gl
