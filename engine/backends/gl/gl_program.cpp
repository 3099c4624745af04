/*
 * Compiles and links shader pairs and sets their uniforms by name. build() makes the new program
 * completely before replacing the current one, so a failed build leaves the old program usable.
 * Uniform locations are looked up once per name and kept until the next successful build. The
 * set() calls write to whichever program is current in GL, so use() has to come first.
 */
#include "engine/backends/gl/gl_program.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>
#include <vector>

namespace rd::gl {

namespace {

std::string infoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the final zero and is 0 when there is no log; the one-character
    // minimum then yields an empty string.
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    return text.data();
}

}  // namespace

unsigned compileStage(unsigned stage, const char* body, GlslDialect dialect, std::string* error,
                      const char* defines) {
    GLuint s = glCreateShader(stage);
    // The version line must come first in GLSL, so defines go between it and the body.
    const char* parts[] = {versionLine(dialect), defines ? defines : "", body};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log has to be read before the shader is deleted.
        if (error) *error = infoLog(s, false);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

Program::~Program() {
    if (id_) glDeleteProgram(id_);
}

bool Program::build(const ShaderSource& source, GlslDialect dialect, std::string* error) {
    std::string log;
    GLuint vs = compileStage(GL_VERTEX_SHADER, source.vertex, dialect, &log, source.defines);
    if (!vs) {
        if (error) *error = std::string(source.name) + " vertex shader: " + log;
        return false;
    }
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, source.fragment, dialect, &log, source.defines);
    if (!fs) {
        // The vertex stage already compiled and has to be freed on this way out.
        glDeleteShader(vs);
        if (error) *error = std::string(source.name) + " fragment shader: " + log;
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here and go away with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (error) *error = std::string(source.name) + " link: " + infoLog(p, true);
        glDeleteProgram(p);
        return false;
    }
    if (id_) glDeleteProgram(id_);
    id_ = p;
    // Locations belong to one linked program and may differ in the next, even for the same names.
    locations_.clear();
    return true;
}

void Program::use() const { glUseProgram(id_); }

int Program::uniform(const char* name) {
    auto it = locations_.find(name);
    if (it != locations_.end()) return it->second;
    // A name that the linked program does not use gives -1. That is cached too, and GL ignores
    // writes to it.
    int loc = glGetUniformLocation(id_, name);
    locations_.emplace(name, loc);
    return loc;
}

void Program::set(const char* name, float v) { glUniform1f(uniform(name), v); }
// Also sets samplers, whose value is a texture unit and not a texture name.
void Program::set(const char* name, int v) { glUniform1i(uniform(name), v); }
void Program::set(const char* name, const glm::ivec2& v) { glUniform2i(uniform(name), v.x, v.y); }
void Program::set(const char* name, const glm::vec2& v) { glUniform2fv(uniform(name), 1, glm::value_ptr(v)); }
void Program::set(const char* name, const glm::vec3& v) { glUniform3fv(uniform(name), 1, glm::value_ptr(v)); }
void Program::set(const char* name, const glm::vec4& v) { glUniform4fv(uniform(name), 1, glm::value_ptr(v)); }
void Program::set(const char* name, const glm::mat3& v) {
    // glm stores matrices by column, as GL expects, so they are not transposed.
    glUniformMatrix3fv(uniform(name), 1, GL_FALSE, glm::value_ptr(v));
}
void Program::set(const char* name, const glm::mat4& v) {
    glUniformMatrix4fv(uniform(name), 1, GL_FALSE, glm::value_ptr(v));
}
void Program::set(const char* name, const glm::vec4* v, int count) {
    // An empty array is skipped, because v[0] would read an element that is not there.
    if (count > 0) glUniform4fv(uniform(name), count, glm::value_ptr(v[0]));
}
void Program::set(const char* name, const glm::mat3* v, int count) {
    if (count > 0) glUniformMatrix3fv(uniform(name), count, GL_FALSE, glm::value_ptr(v[0]));
}
void Program::set(const char* name, const glm::mat4* v, int count) {
    if (count > 0) glUniformMatrix4fv(uniform(name), count, GL_FALSE, glm::value_ptr(v[0]));
}

}  // namespace rd::gl
