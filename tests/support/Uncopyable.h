#pragma once
// A base for the tests' scope objects, each of which switches something on
// for its lifetime (a hook, a count): a copy would switch it off twice.

class Uncopyable {
public:
    Uncopyable(const Uncopyable&) = delete;
    Uncopyable& operator=(const Uncopyable&) = delete;

protected:
    Uncopyable() = default;
    ~Uncopyable() = default;
};
