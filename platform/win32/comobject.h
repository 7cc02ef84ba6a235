// The reference count every stand-in COM object keeps: one at creation, AddRef and Release count
// it, and the last Release calls the object's LastReleased, which lets go of what it holds and
// deletes it. A Release with no reference left answers 0 and changes nothing.
#pragma once
#include "platform/win32/types.h"

template <typename Object, typename... Interfaces> struct ComObject : Interfaces... {
    ULONG refs = 1;

    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        if (refs == 0) return 0;
        const ULONG left = --refs;
        if (left == 0) static_cast<Object*>(this)->LastReleased();
        return left;
    }
};
