// For trackside-object tests: model nodes with given 16.16 rows and translation, their base pose the
// same, drawn in every view, kept in a deque so the pointers stay put; and the positional sounds of
// an event among the calls the presentation's log kept.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>

#include "game/engine/render/scenenode.h"
#include "game/presentation/calllog.h"

using PropVec = std::array<int32_t, 3>;

inline SceneNode* AddPropNode(std::deque<SceneNode>& nodes, PropVec at, PropVec r0 = {0x10000, 0, 0},
                              PropVec r1 = {0, 0x10000, 0}, PropVec r2 = {0, 0, 0x10000}) {
    SceneNode& n = nodes.emplace_back();
    const PropVec rows[4] = {r0, r1, r2, at};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) n.LocalMatrix[4 * r + c] = float(rows[r][c] / 65536.0);
        n.LocalMatrix[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
    }
    std::memcpy(n.BaseMatrix, n.LocalMatrix, sizeof n.BaseMatrix);
    n.byViewTemplate = 15;
    return &n;
}

inline int PositionalSounds(int32_t event) {
    int n = 0;
    for (int32_t i = 0; i < GetPresentationCallCount(); ++i) {
        const PresentationCall* c = GetPresentationCall(i);
        if (c && std::strcmp(c->pszOp, "PlayPositionalSound") == 0 && c->anArg[0] == event) ++n;
    }
    return n;
}
