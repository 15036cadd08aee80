#pragma once

// Structure-aware mutation for inputs read by recursive readers: now and then a short piece of the input that starts
// at an opening bracket or tag is repeated thousands of times where it stands, so that deep nesting appears behind
// whatever quote, escape, comment, CDATA section or attribute value the input already has at that place. A byte-level
// mutator almost never builds such shapes by itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

namespace parvelin::fuzz
{
inline size_t mutateWithDeepNesting (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand gen (seed);

    if (size == 0 || size >= maxSize || gen() % 3 != 0)
        return LLVMFuzzerMutate (data, size, maxSize);

    std::vector<size_t> openers;

    for (size_t i = 0; i < size; ++i)
        if (data[i] == '[' || data[i] == '{' || data[i] == '<')
            openers.push_back (i);

    const size_t at = ! openers.empty() && gen() % 4 != 0 ? openers[gen() % openers.size()] : gen() % size;
    const size_t length = 1 + gen() % std::min<size_t> (12, size - at);
    const size_t room = (maxSize - size) / length;

    if (room == 0)
        return LLVMFuzzerMutate (data, size, maxSize);

    const size_t times = 1 + gen() % std::min<size_t> (room, 100000);
    const std::vector<uint8_t> piece (data + at, data + at + length);

    std::memmove (data + at + length * (times + 1), data + at + length, size - at - length);

    for (size_t k = 1; k <= times; ++k)
        std::memcpy (data + at + length * k, piece.data(), length);

    return size + length * times;
}
} // namespace parvelin::fuzz
