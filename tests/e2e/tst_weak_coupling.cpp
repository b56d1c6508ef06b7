// A coupling whose Jacobian entry lies far below 1e-20 still enters the band solver's matrix:
// dropped, Newton stops at its absolute tolerance with the coupling missing and the run ends
// with status 0 on values that are wrong in their fourth digit.
#include "ExampleRun.h"

#include <cmath>

TEST(WeakCoupling, BandRunGivesTheFullyImplicitValuesAtEveryOutput)
{
    QFile source(QStringLiteral(MORV_TEST_DATA "/e2e/data/weak_coupling.MV3"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ExampleRun run(QStringLiteral("weak"), ExampleRun::DocumentText{source.readAll()});
    ASSERT_EQ(run.run(), 0) << run.output.toStdString();
    ASSERT_EQ(run.load(), ResultLoaded);
    ASSERT_EQ(run.levels(), 11);
    // The script's recurrence: c' = -2c - 3E-23 d, d' = 500 - 500 d, fully implicit steps of 0.1.
    double c = 4e-20, d = 0.25;
    for (int level = 0; level < run.levels(); ++level) {
        if (level > 0) {
            d = (d / 0.1 + 500) / 510;
            c = (c / 0.1 - 3e-23 * d) / 12;
        }
        EXPECT_NEAR(run.time(level), 0.1 * level, 1e-12) << level;
        EXPECT_NEAR(run.value(level, 0, 0), c, 1e-13 * std::fabs(c)) << level;
        EXPECT_NEAR(run.value(level, 0, 1), d, 1e-13 * std::fabs(d)) << level;
    }
}
