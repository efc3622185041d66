// The binary ".str" stroke file reader (SketchedShape::readStr).

#include "FuzzTarget.h"
#include "StrokeReaderCheck.h"

// The seeds are valid binary files, so mutations start close to what the reader accepts.
std::vector<QByteArray> fuzzSeeds()
{
    return strokeFileSeeds(StrokeForm::Str);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A broken promise aborts inside the check, so returning 0 says nothing about acceptance.
    checkStrokeReader(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)), StrokeForm::Str);
    return 0;
}
