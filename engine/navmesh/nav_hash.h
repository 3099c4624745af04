#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace rd::nav {

/// 64-bit FNV-1a over bytes: the cache key of a navigation mesh and the checksum of its file.
/// Not cryptographic; it only has to tell apart inputs and catch damaged files.
class Fnv1a {
public:
    /// Feeds raw bytes.
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        uint64_t h = hash_;
        for (size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= kPrime;
        }
        hash_ = h;
    }

    /// Feeds the object representation of a trivially copyable value (floats hash by bit pattern).
    template <typename T>
    void value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }

    /// The hash of everything fed so far.
    uint64_t digest() const { return hash_; }

private:
    static constexpr uint64_t kOffset = 14695981039346656037ull;
    static constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t hash_ = kOffset;
};

}  // namespace rd::nav
