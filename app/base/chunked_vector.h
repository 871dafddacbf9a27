// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace korvel {

// A sequence in fixed-size chunks: appending never moves what is already there, so a long recording grows
// without the moment a plain vector holds its old and new storage at once, and without the unused half a
// doubling leaves. The first chunk grows as a vector does, so a small sequence stays small; every later one
// takes its full size at once. Elements are reached by index in constant time.
template <class T, std::size_t ChunkBits = 14>
class ChunkedVector {
public:
    static constexpr std::size_t CHUNK_SIZE = std::size_t{1} << ChunkBits;

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    const T& operator[](std::size_t index) const { return _chunks[index >> ChunkBits][index & (CHUNK_SIZE - 1)]; }
    T& operator[](std::size_t index) { return _chunks[index >> ChunkBits][index & (CHUNK_SIZE - 1)]; }
    const T& back() const { return _chunks.back().back(); }

    void push_back(T value) {
        if (_chunks.empty() || _chunks.back().size() == CHUNK_SIZE) {
            _chunks.emplace_back();
            if (_chunks.size() > 1) {
                _chunks.back().reserve(CHUNK_SIZE);
            }
        }
        _chunks.back().push_back(std::move(value));
        ++_size;
    }

    // Room for this many elements in all, taken now.
    void reserve(std::size_t count) {
        _chunks.reserve((count + CHUNK_SIZE - 1) >> ChunkBits);
        if (_chunks.empty() && count > 0) {
            _chunks.emplace_back();
        }
        if (!_chunks.empty() && _chunks.size() == 1) {
            _chunks.front().reserve(count < CHUNK_SIZE ? count : CHUNK_SIZE);
        }
    }

    // Keeps the first count elements.
    void truncate(std::size_t count) {
        if (count >= _size) {
            return;
        }
        _chunks.resize((count + CHUNK_SIZE - 1) >> ChunkBits);
        if (!_chunks.empty()) {
            _chunks.back().resize(count - ((_chunks.size() - 1) << ChunkBits));
        }
        _size = count;
    }

    // Removes one element; those after it move down by one.
    void erase(std::size_t index) {
        for (std::size_t i = index; i + 1 < _size; ++i) {
            (*this)[i] = std::move((*this)[i + 1]);
        }
        truncate(_size - 1);
    }

    // Keeps the elements for whose index keep(index) says true, in order, in one pass.
    template <class Keep>
    void retain(Keep&& keep) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < _size; ++i) {
            if (keep(i)) {
                if (kept != i) {
                    (*this)[kept] = std::move((*this)[i]);
                }
                ++kept;
            }
        }
        truncate(kept);
    }

    // Empties the sequence and gives back its storage.
    void clear() {
        std::vector<std::vector<T>>().swap(_chunks);
        _size = 0;
    }

    // The bytes of storage taken, the unused room of the chunks included.
    std::size_t capacity_bytes() const {
        std::size_t bytes = _chunks.capacity() * sizeof(std::vector<T>);
        for (const std::vector<T>& chunk : _chunks) {
            bytes += chunk.capacity() * sizeof(T);
        }
        return bytes;
    }

private:
    std::vector<std::vector<T>> _chunks;
    std::size_t _size = 0;
};

} // namespace korvel
