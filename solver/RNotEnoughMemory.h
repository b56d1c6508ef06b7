#pragma once
// A request of the run that the memory cannot serve, refused on its size or failed on its
// allocation, with the line that says so ("not enough memory: ..."). A std::bad_alloc, so that
// every handler of allocation failures takes it; the run ends with status 99 and the line.
#include <new>
#include <string>
#include <utility>

class RNotEnoughMemory : public std::bad_alloc {
public:
    explicit RNotEnoughMemory(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};
