#pragma once
// Sets or unsets an environment variable for one test and puts the old value back.
#include <cstdlib>
#include <optional>
#include <string>

namespace rd::test {

class EnvOverride {
public:
    /// `value` null: the variable is unset.
    EnvOverride(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvOverride() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace rd::test
