/*
 * Runs one failing check under both responses, abort and throw, and expects the place and the
 * condition's text in the message each time.
 */
#include "Precondition.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

int checkedHalf(int even)
{
    VANDREL_PRECONDITION(even % 2 == 0);
    return even / 2;
}

// Restores the process's response, whatever the test did.
class ScopedPreconditionResponse
{
public:
    // The old response is saved before the new one is set, since it could not be read afterwards.
    explicit ScopedPreconditionResponse(PreconditionResponse response)
        : previous_(preconditionResponse())
    {
        setPreconditionResponse(response);
    }
    ~ScopedPreconditionResponse() { setPreconditionResponse(previous_); }

private:
    PreconditionResponse previous_;
};

} // namespace

TEST(Precondition, AFailedCheckAbortsNamingItsPlaceByDefault)
{
    // The death test below relies on this default; with Throw set, the check would raise an
    // exception instead of aborting.
    ASSERT_EQ(preconditionResponse(), PreconditionResponse::Abort);
    EXPECT_EQ(checkedHalf(4), 2);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(checkedHalf(3), "Precondition_test.cpp:[0-9]+: precondition failed: even % 2 == 0");
}

TEST(Precondition, AFailedCheckThrowsItsPlaceWhenAskedTo)
{
    ScopedPreconditionResponse throwing(PreconditionResponse::Throw);
    EXPECT_EQ(checkedHalf(4), 2);
    try {
        checkedHalf(3);
        // Reached only if the odd argument passes the check.
        ADD_FAILURE() << "no exception";
    } catch (const PreconditionFailure& failure) {
        const std::string what = failure.what();
        EXPECT_NE(what.find("Precondition_test.cpp:"), std::string::npos) << what;
        EXPECT_NE(what.find(": precondition failed: even % 2 == 0"), std::string::npos) << what;
    }
}
