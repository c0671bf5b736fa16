// FormatByteSize: the worked examples, both unit tables, the locale's decimal
// separator, and the ends of the range.
#include "about/ByteSize.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Counts are formatted with fixed locales, so the expected texts do not depend on the machine's
// settings. One table written with a point serves both locales by swapping the separator, and only
// the last test relies on the default locale.
const QLocale Point(QLocale::English, QLocale::UnitedStates);
const QLocale Comma(QLocale::French, QLocale::France);

struct SizeCase {
    std::int64_t Count;
    const char* Transfer; // with a point as decimal separator
};

} // namespace

TEST(FormatByteSize, TransferUnitsWorkedExamples) {
    // The unit changes at powers of 1000, but the value is divided by powers of 1024: 999999 /
    // 1024 gives 976.6 Ko, while 1000000 / 1048576 gives 0.95 Mo.
    const SizeCase cases[] = {
        {626688, "612.0 Ko"},
        {999999, "976.6 Ko"},
        {5000, "4.88 Ko"},
        {1048576, "1.00 Mo"},
        {1000, "0.98 Ko"},
        {999, "1.0 Ko"},
        {500, "0.5 Ko"},
        {0, "0.00 Ko"},
        {1000000, "0.95 Mo"},
        {313344, "306.0 Ko"},
        {9, "0.01 Ko"},
        {2147483647, "2.00 Go"},
        {999999999999, "931.3 Go"},
        {9999999999999, "9.09 To"},
        {256, "0.3 Ko"}, // 0.25: half up
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatByteSize(c.Count, TransferUnits, Point), QString::fromLatin1(c.Transfer))
            << c.Count;
        QString comma = QString::fromLatin1(c.Transfer).replace(u'.', u',');
        EXPECT_EQ(FormatByteSize(c.Count, TransferUnits, Comma), comma) << c.Count;
    }
}

TEST(FormatByteSize, FileSizeUnitsShowSmallCountsAsBytes) {
    EXPECT_EQ(FormatByteSize(626688, FileSizeUnits, Point), "612.0 Ko");
    // Below 1000 this table keeps the count in bytes, with the unit padded by spaces, where
    // TransferUnits gives "1.0 Ko".
    EXPECT_EQ(FormatByteSize(999, FileSizeUnits, Point), "999.0    o");
    EXPECT_EQ(FormatByteSize(5, FileSizeUnits, Comma), "5,00    o");
    EXPECT_EQ(FormatByteSize(1000000, FileSizeUnits, Comma), "0,95 Mo");
}

TEST(FormatByteSize, OutOfRangeCountsGiveNoText) {
    // The first count past 9999999999999, which still gives "9.09 To".
    EXPECT_EQ(FormatByteSize(10000000000000, TransferUnits, Point), "");
    EXPECT_EQ(FormatByteSize(-1, FileSizeUnits, Point), "");
}

TEST(FormatByteSize, DefaultsToTheUsersLocale) {
    // A default-constructed QLocale copies the current default, which is process-wide and must be
    // put back for later tests.
    const QLocale saved;
    QLocale::setDefault(Comma);
    EXPECT_EQ(FormatByteSize(5000, TransferUnits), "4,88 Ko");
    QLocale::setDefault(Point);
    EXPECT_EQ(FormatByteSize(5000, TransferUnits), "4.88 Ko");
    QLocale::setDefault(saved);
}
