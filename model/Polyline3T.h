#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QVector>

#include <cfloat>
#include <cmath>

// The vector from the nearest point of the segment a-b to p. When the foot of p on the line
// falls outside the segment (or the segment has no length) the nearer end is taken; b when both
// ends are equally far.
OpenMesh::Vec3d segmentOffset(const OpenMesh::Vec3d& p, const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b);

// A polyline of tokens, each with a `position` (OpenMesh::Vec3d), open or closed, answering the
// geometric questions of the triangle grid. Tokens are listed once each: a closed polyline does
// not repeat its first token at the end; the closing segment is implied by `closed`.
template <typename Token> class Polyline3T
{
public:
    Polyline3T() = default;
    virtual ~Polyline3T() = default;

    // The segment from the last token back to the first belongs to the polyline.
    bool closed = false;
    // The points in order.
    QVector<Token> tokens;

    void append(const Token& token) { tokens.append(token); }

    // Segments between consecutive tokens, the closing one not counted: count - 1 (0 when empty).
    int numSegments() const { return tokens.isEmpty() ? 0 : tokens.size() - 1; }

    // Mean length of the segments, the closing one included when closed. 0 for fewer than two
    // tokens.
    double meanSegmentLength() const
    {
        const int count = tokens.size();
        if (count < 2)
            return 0.0;
        double sum = 0.0;
        for (int i = 0; i + 1 < count; ++i)
            sum += (tokens[i + 1].position - tokens[i].position).norm();
        if (closed) {
            sum += (tokens[0].position - tokens[count - 1].position).norm();
            return sum / count;
        }
        return sum / (count - 1);
    }

    // Distance from p to the nearest point of the polyline (the closing segment included when
    // closed), in single precision. A polyline without segments gives sqrt(FLT_MAX).
    float distanceTo(const OpenMesh::Vec3d& p) const
    {
        float best = FLT_MAX;
        const int count = tokens.size();
        for (int i = 0; i + 1 < count; ++i) {
            const float d
                = static_cast<float>(segmentOffset(p, tokens[i].position, tokens[i + 1].position).sqrnorm());
            if (d < best)
                best = d;
        }
        if (closed && count > 1) {
            const float d = static_cast<float>(
                segmentOffset(p, tokens[count - 1].position, tokens[0].position).sqrnorm());
            if (d < best)
                best = d;
        }
        return std::sqrt(best);
    }

    // Index of the token nearest to p; the lowest such index on ties; 0 when empty.
    int closestToken(const OpenMesh::Vec3d& p) const
    {
        int closest = 0;
        float best = FLT_MAX;
        for (int i = 0; i < tokens.size(); ++i) {
            const float d = static_cast<float>((p - tokens[i].position).sqrnorm());
            if (d < best) {
                best = d;
                closest = i;
            }
        }
        return closest;
    }
};
