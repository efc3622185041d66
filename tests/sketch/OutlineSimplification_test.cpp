#include "OutlineSimplification.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

typedef OpenMesh::Vec3d Vec;

// An L: a 100 wide bar along y = 0..20 with a 20 wide bar up along x = 0..20.
const std::vector<qglviewer::Vec> ell
    = { { 0, 0, 0 }, { 100, 0, 0 }, { 100, 20, 0 }, { 20, 20, 0 }, { 20, 100, 0 }, { 0, 100, 0 } };

TEST(OutlineSimplification, KeepsJustEnoughPointsForChordsInsideTheOutline)
{
    struct Case {
        std::string name;
        std::vector<Vec> points;
        std::vector<Vec> kept;
    };
    std::vector<Vec> roundTheCorner;
    for (int i = 0; i <= 8; ++i)
        roundTheCorner.emplace_back(90 - 10 * i, 10, 0);
    for (int i = 1; i <= 8; ++i)
        roundTheCorner.emplace_back(10, 10 + 10 * i, 0);
    const std::vector<Case> cases = {
        { "straight inside", { { 10, 10, 0 }, { 40, 10, 0 }, { 50, 11, 0 }, { 90, 10, 0 } },
            { { 10, 10, 0 }, { 90, 10, 0 } } },
        { "round the corner", roundTheCorner, { { 90, 10, 0 }, { 10, 10, 0 }, { 10, 90, 0 } } },
        { "two points", { { 10, 10, 0 }, { 10, 90, 0 } }, { { 10, 10, 0 }, { 10, 90, 0 } } },
        { "one point", { { 10, 10, 0 } }, { { 10, 10, 0 } } },
        { "nothing", {}, {} },
        // A chord from a point back to itself stays inside; nothing may divide by its length.
        { "closed on itself", { { 90, 10, 0 }, { 10, 10, 0 }, { 10, 90, 0 }, { 10, 10, 0 }, { 90, 10, 0 } },
            { { 90, 10, 0 }, { 90, 10, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vec> kept = simplifyOutline(c.points, ell);
        EXPECT_EQ(kept, c.kept);
    }
}

} // namespace
