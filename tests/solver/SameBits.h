#pragma once
#include <cstring>
#include <vector>

// Whether two arrays hold the same bits (so -0 differs from 0, and a NaN equals itself).
template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size()
           && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}
