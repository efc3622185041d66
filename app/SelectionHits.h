#pragma once

#include <QtGui/qopengl.h>
#include <vector>

// The hit records of a GL selection pass. Each record is the name count, the minimum and maximum
// depth (unsigned, as GL stores them) and the names; the world's passes give every record one name.
struct SelectionHits {
    // The first name of every record, in buffer order.
    std::vector<int> names;
    // The name of the record with the smallest minimum depth (compared unsigned, the earlier record
    // winning a tie); -1 when there is none.
    int nearest = -1;
};

// Reads `hitCount` records from the first `bufferSize` values of `buffer`. A negative count (the
// buffer overflowed) or zero gives no hits; a record that would run past the buffer ends the
// reading, and one without a name is skipped.
SelectionHits readSelectionHits(const GLuint* buffer, int hitCount, int bufferSize);
