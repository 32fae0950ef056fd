// One owning wrapper for Win32 handles: a handle type, its invalid value and
// the function that releases it.
#pragma once
#include <windows.h>

#include <utility>

namespace kiv {

// Holds one handle and passes it to Close when the wrapper is destroyed or given another. Moving
// hands the handle over and leaves Invalid behind, so each handle has one owner and Close is not
// called for Invalid.
template <class Handle, auto Close, Handle Invalid = Handle{}>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        // Releasing first makes a move onto itself harmless: reset then finds Invalid as the old
        // handle and closes nothing.
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Invalid; }
    Handle release() { return std::exchange(handle_, Invalid); }
    void reset(Handle handle = Invalid) {
        Handle old = std::exchange(handle_, handle);
        if (old != Invalid) Close(old);
    }

private:
    Handle handle_ = Invalid;
};

using UniqueKey = UniqueHandle<HKEY, &::RegCloseKey>;
using UniqueBrush = UniqueHandle<HBRUSH, &::DeleteObject>;

}  // namespace kiv
