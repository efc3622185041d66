/*
 * Feeds hand-written hit buffers to readSelectionHits and compares the names it lists, in buffer
 * order, and the one it picks as nearest, which is -1 when no name was read. Some rows give a hit
 * count or a name count that disagrees with the data.
 */
#include "SelectionHits.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SelectionHits, EveryRecordIsListedAndTheNearestByUnsignedDepthIsSelected)
{
    // A record: name count, minimum depth, maximum depth, names.
    struct Row {
        const char* name;
        std::vector<GLuint> buffer;
        // The count as the caller would report it, which need not match the buffer: -1 goes with
        // the overflowed one, and 5 stands over a single record.
        int hitCount;
        std::vector<int> names;
        int nearest;
    };
    const Row rows[] = {
        { "no hit", {}, 0, {}, -1 },
        { "overflowed buffer", { 1, 5, 6, 0 }, -1, {}, -1 },
        { "one hit", { 1, 100, 200, 3 }, 1, { 3 }, 3 },
        { "depths compare unsigned", { 1, 0x80000000u, 0x80000000u, 0, 1, 0x7fffffffu, 0x80000000u, 1 }, 2,
            { 0, 1 }, 1 },
        { "a tie keeps the earlier record", { 1, 50, 60, 4, 1, 50, 70, 2 }, 2, { 4, 2 }, 4 },
        { "a nearer later record wins", { 1, 50, 60, 4, 1, 49, 70, 2 }, 2, { 4, 2 }, 2 },
        { "a record without a name is skipped", { 0, 1, 2, 1, 9, 9, 7 }, 2, { 7 }, 7 },
        { "a record running past the buffer ends the reading", { 1, 50, 60, 4, 3, 1, 2, 5 }, 2, { 4 }, 4 },
        { "more hits claimed than the buffer holds", { 1, 50, 60, 4 }, 5, { 4 }, 4 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SelectionHits hits = readSelectionHits(row.buffer.data(), row.hitCount, int(row.buffer.size()));
        EXPECT_EQ(hits.names, row.names);
        EXPECT_EQ(hits.nearest, row.nearest);
    }
}
