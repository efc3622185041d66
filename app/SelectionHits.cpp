/*
 * Walks a GL selection buffer record by record, each one's length following from its own name
 * count, and gathers first names and the nearest hit.
 */
#include "SelectionHits.h"

SelectionHits readSelectionHits(const GLuint* buffer, int hitCount, int bufferSize)
{
    SelectionHits hits;
    GLuint nearestDepth = 0;
    long position = 0;
    for (int record = 0; record < hitCount; ++record) {
        if (position + 3 > bufferSize)
            break;
        const GLuint nameCount = buffer[position];
        const GLuint minimumDepth = buffer[position + 1];
        const long end = position + 3 + static_cast<long>(nameCount);
        if (end > bufferSize)
            break;
        if (nameCount > 0) {
            const int name = static_cast<int>(buffer[position + 3]);
            // The empty list marks the first named record, which must set nearestDepth: no
            // unsigned depth is below its initial 0.
            if (hits.names.empty() || minimumDepth < nearestDepth) {
                nearestDepth = minimumDepth;
                hits.nearest = name;
            }
            hits.names.push_back(name);
        }
        // With one name a record takes 4 values, so the second starts at 4.
        position = end;
    }
    return hits;
}
