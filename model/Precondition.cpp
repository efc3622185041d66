/*
 * Keeps one process-wide response and ends a failed check by it: the message is built first, then
 * either thrown as PreconditionFailure or printed on standard error before the abort.
 */
#include "Precondition.h"

#include <cstdio>
#include <cstdlib>

namespace
{

PreconditionResponse response = PreconditionResponse::Abort;

} // namespace

void setPreconditionResponse(PreconditionResponse newResponse)
{
    response = newResponse;
}

PreconditionResponse preconditionResponse()
{
    return response;
}

void failPrecondition(const char* file, int line, const char* condition)
{
    const std::string place
        = std::string(file) + ":" + std::to_string(line) + ": precondition failed: " + condition;
    if (response == PreconditionResponse::Throw)
        throw PreconditionFailure(place);
    std::fprintf(stderr, "%s\n", place.c_str());
    std::abort();
}
