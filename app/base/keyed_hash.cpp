// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/keyed_hash.h"

#include <bit>
#include <chrono>
#include <exception>
#include <random>

namespace korvel {

namespace {

class SipState {
public:
    explicit SipState(const HashKey& key)
        : _v0(key.k0 ^ 0x736f6d6570736575), _v1(key.k1 ^ 0x646f72616e646f6d), _v2(key.k0 ^ 0x6c7967656e657261),
          _v3(key.k1 ^ 0x7465646279746573) {}

    void absorb(std::uint64_t word) {
        _v3 ^= word;
        round();
        _v0 ^= word;
    }

    std::uint64_t finish() {
        _v2 ^= 0xff;
        round();
        round();
        round();
        return _v0 ^ _v1 ^ _v2 ^ _v3;
    }

private:
    void round() {
        _v0 += _v1;
        _v1 = std::rotl(_v1, 13);
        _v1 ^= _v0;
        _v0 = std::rotl(_v0, 32);
        _v2 += _v3;
        _v3 = std::rotl(_v3, 16);
        _v3 ^= _v2;
        _v0 += _v3;
        _v3 = std::rotl(_v3, 21);
        _v3 ^= _v0;
        _v2 += _v1;
        _v1 = std::rotl(_v1, 17);
        _v1 ^= _v2;
        _v2 = std::rotl(_v2, 32);
    }

    std::uint64_t _v0;
    std::uint64_t _v1;
    std::uint64_t _v2;
    std::uint64_t _v3;
};

// Bytes as a little-endian number, whatever the machine's byte order.
std::uint64_t little_endian(const char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = count; i-- > 0;) {
        word = (word << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return word;
}

std::uint64_t random_word(std::random_device& source) {
    return (std::uint64_t{source()} << 32) ^ source();
}

HashKey draw_key() {
    try {
        std::random_device source;
        return {random_word(source), random_word(source)};
    } catch (const std::exception&) {
        // No random source: a key from the clock and where this process's memory lies still differs between
        // runs, which is far better than refusing to read files.
        static const char anchor = 0;
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto place = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&anchor));
        const HashKey mixed{now, place};
        return {siphash13(mixed, "korvel key 0"), siphash13(mixed, "korvel key 1")};
    }
}

} // namespace

std::uint64_t siphash13(const HashKey& key, std::string_view text) {
    SipState state(key);
    const std::size_t whole = text.size() - text.size() % 8;
    for (std::size_t offset = 0; offset < whole; offset += 8) {
        state.absorb(little_endian(text.data() + offset, 8));
    }
    state.absorb((std::uint64_t{text.size() & 0xff} << 56) | little_endian(text.data() + whole, text.size() - whole));
    return state.finish();
}

const HashKey& process_hash_key() {
    static const HashKey key = draw_key();
    return key;
}

} // namespace korvel
