/*
 * Prepares the texture coordinates, weights and highlight of a primitive and writes them to the
 * FIFO. The callers wrap first, then weight the coordinates with NormaliseQ's result, scale them
 * to the texture's size and pass them to TexturePacket as planes. The caller must have made room
 * for the packet.
 */
#include "carddriver/texcoords.h"
#include "carddriver/chipfifo.h"
#include "carddriver/converters.h"

#include <cmath>

namespace {

bool Far(float a, float b) {
    return std::fabs(a - b) > 0.5f;
}

} // namespace

void WrapTexCoords(float& c1, float& c2, float& c3) {
    if (Far(c1, c2) && Far(c2, c3)) {
        // 0.9, 0.1, 0.8 becomes 0.9, 1.1, 0.8, and 1.9, 2.1, 1.8 after the common step.
        if (c2 < c3)
            c2 += 1.0f;
        else
            c1 += 1.0f, c3 += 1.0f;
    } else if (Far(c2, c3) && Far(c3, c1)) {
        if (c3 < c1)
            c3 += 1.0f;
        else
            c1 += 1.0f, c2 += 1.0f;
    } else if (Far(c3, c1) && Far(c1, c2)) {
        if (c1 < c2)
            c1 += 1.0f;
        else
            c2 += 1.0f, c3 += 1.0f;
    }
    c1 += 1.0f;
    c2 += 1.0f;
    c3 += 1.0f;
}

// On a tie the third vertex wins over the others, and the second over the first.
void NormaliseQ(float w1, float w2, float w3, float q[3]) {
    const float w[3] = {w1, w2, w3};
    int largest;
    if (w2 < w1)
        largest = w3 >= w1 ? 2 : 0;
    else
        largest = w2 > w3 ? 1 : 2;
    const float top = w[largest];
    if (!(top > 0.0f) || !std::isfinite(top)) {
        q[0] = q[1] = q[2] = 1.0f;
        return;
    }
    for (int i = 0; i < 3; i++) q[i] = i == largest ? 1.0f : w[i] / top;
}

// Black gives 1.0; pure red, 0xFF0000, gives 1 - 0.299 = 0.701.
float SpecularFogFactor(DWORD specular) {
    const double r = specular >> 16 & 0xFF, g = specular >> 8 & 0xFF, b = specular & 0xFF;
    return float(1.0 - (r * 0.001172549019608 + g * 0.002301960784314 + b * 0.000447058823529));
}

void TexturePacket(DWORD& next, const SetupPlane& s, const SetupPlane& t, const SetupPlane* q) {
    FifoWord(next, q ? kHeaderTexPersp : kHeaderTexAffine);
    for (const SetupPlane* p : {&s, &t}) {
        FifoWord(next, FloatToFixed20(p->start));
        FifoWord(next, FloatToFixed20(p->pixel));
        FifoWord(next, FloatToFixed20(p->line));
    }
    if (q) {
        FifoWord(next, FloatToQWord(q->start));
        FifoWord(next, FloatToQWord(q->pixel));
        FifoWord(next, FloatToQWord(q->line));
    }
}
