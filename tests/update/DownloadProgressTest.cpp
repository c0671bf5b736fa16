// The progress caption of a transfer.
#include "update/DownloadProgress.h"

#include <gtest/gtest.h>

namespace {

// Checks the text and the percentage that a transfer shows for the bytes received out of a total,
// across units, missing totals and locales.
TEST(DownloadProgress, Caption) {
    // The C locale fixes the decimal point for the table; the French check at the end shows that
    // the separator follows the locale passed in.
    const QLocale c = QLocale::c();
    struct Case {
        std::int64_t Received, Total;
        const char* Text;
    };
    // Units are of 1024: 313344 / 1024 = 306.0 Ko.
    const Case cases[] = {
        {313344, 626688, "Download : 50% (306.0 Ko/612.0 Ko)"},
        {626688, 626688, "Download : 100% (612.0 Ko/612.0 Ko)"},
        {0, 1026, "Download : 0% (0.00 Ko/1.00 Ko)"},
        {513, 1026, "Download : 50% (0.5 Ko/1.00 Ko)"},
        {1026, 1026, "Download : 100% (1.00 Ko/1.00 Ko)"},
        // Above 21,474,836 bytes, received * 100 no longer fits in 32 bits.
        {12000000, 24000000, "Download : 50% (11.44 Mo/22.89 Mo)"},
        {21474837, 30000000, "Download : 72% (20.48 Mo/28.61 Mo)"},
        {268435456, 268435456, "Download : 100% (256.0 Mo/256.0 Mo)"},
        // No usable total: the size received, without a percentage.
        {313344, -1, "Download : 306.0 Ko"},
        {313344, 0, "Download : 306.0 Ko"},
        {0, -1, "Download : 0.00 Ko"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(DownloadProgressText(k.Received, k.Total, c).toStdString(), k.Text)
            << k.Received << "/" << k.Total;
    EXPECT_EQ(DownloadProgressText(313344, 626688, QLocale(QLocale::French)).toStdString(),
              "Download : 50% (306,0 Ko/612,0 Ko)");
}

TEST(DownloadProgress, PercentRoundsHalvesToEven) {
    // A total of 200 makes each byte half a percent: 1 is 0.5 and goes to 0, 3 is 1.5 and goes to
    // 2, 5 is 2.5 and goes to 2, 7 is 3.5 and goes to 4. 999 of 1000 is 99.9, so 100 can appear
    // before the last byte.
    const std::tuple<std::int64_t, std::int64_t, std::int64_t> cases[] = {
        {1, 200, 0},
        {3, 200, 2},
        {5, 200, 2},
        {7, 200, 4},
        {1, 3, 33},
        {2, 3, 67},
        {21474837, 21474837, 100},
        {999, 1000, 100},
    };
    for (const auto& [received, total, percent] : cases)
        EXPECT_EQ(DownloadPercent(received, total), percent) << received << "/" << total;
}

} // namespace
