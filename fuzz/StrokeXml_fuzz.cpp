// The XML stroke file reader (SketchedShape::readXML).

#include "FuzzTarget.h"
#include "StrokeReaderCheck.h"

// The fixture outlines saved as XML, so early inputs get past the parser.
std::vector<QByteArray> fuzzSeeds()
{
    return strokeFileSeeds(StrokeForm::Xml);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Refused input is an ordinary outcome here; only a broken check stops the run.
    checkStrokeReader(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)), StrokeForm::Xml);
    return 0;
}
