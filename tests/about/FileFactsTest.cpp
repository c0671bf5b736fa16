// FileSizeOf, FileDateTimeOf and the date-time text of Label10.
#include "about/FileFacts.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The first test writes a file of known length and time into a temporary folder and reads both
// back, then tries a relative path, a folder and names without a file. The second passes fixed
// locales and times to DateTimeToStr, so its texts do not depend on the machine.
TEST(FileFacts, SizeAndLastWriteOfAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    // Bytes still buffered would be written after setFileTime and move the time again.
    ASSERT_TRUE(f.flush());
    const QDateTime written(QDate(2024, 3, 5), QTime(14, 7, 9, 500));
    ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    f.close();

    EXPECT_EQ(FileSizeOf(path), 1234);
    // The time comes back in whole even seconds, rounded down: 9.5 s becomes 8 s.
    EXPECT_EQ(FileDateTimeOf(path).toString(Qt::ISODateWithMs), "2024-03-05T14:07:08.000");
    // A relative path is taken from the current folder.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_EQ(FileSizeOf(QStringLiteral("file.bin")), 1234);
    // The current folder belongs to the whole process, and this one is deleted with dir.
    QDir::setCurrent(saved);

    // A folder gives 0, whereas a name with no file gives -1.
    EXPECT_EQ(FileSizeOf(dir.path()), 0);
    for (const QString& none : {dir.filePath(QStringLiteral("missing")), QString()}) {
        EXPECT_EQ(FileSizeOf(none), -1);
        EXPECT_FALSE(FileDateTimeOf(none).isValid());
    }
}

TEST(FileFacts, DateTimeTextLeavesOutMidnightAndTheTimeZone) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale fr(QLocale::French, QLocale::France);
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 8));
    EXPECT_EQ(DateTimeToStr(afternoon, fr), "05/03/2024 14:07:08");
    const QString usText = DateTimeToStr(afternoon, us);
    EXPECT_TRUE(usText.startsWith(us.toString(afternoon.date(), QLocale::ShortFormat) + " 2:07:08"))
        << usText.toStdString();
    EXPECT_TRUE(usText.endsWith("PM")) << usText.toStdString(); // no time zone after it
    // Exactly midnight drops the time; two seconds later it is shown in full.
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2024, 3, 5), QTime(0, 0)), fr), "05/03/2024");
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2024, 3, 5), QTime(0, 0, 2)), fr),
              "05/03/2024 00:00:02");
    EXPECT_EQ(DateTimeToStr(QDateTime(), fr), "");
}
