#pragma once

#include <QByteArray>
#include <vector>

enum class StrokeForm { Xml, Str };

// The stroke files of the outline fixtures in the given form: the starting inputs.
std::vector<QByteArray> strokeFileSeeds(StrokeForm form);

// Reads `input` as a stroke file of the given form into a sketched shape that holds a triangulated
// outline, and checks the reader's promises: a refused file leaves the outline, its triangulation
// and `valid` exactly as they were; an accepted one holds at least 4 finite points that the
// analysis triangulates, and survives a ".str" write and read bit for bit.
void checkStrokeReader(const QByteArray& input, StrokeForm form);
