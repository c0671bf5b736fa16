// MinimizeName: folders give way first, then the leading "/", then "...";
// the file name stays whole.
#include "about/MinimizeName.h"
#include "QtPrinters.h"

#include <QFont>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Widths are measured with the same metrics that MinimizeName receives, so the tests hold whatever
// font the system supplies for the requested one. Each case lists the successive forms of a path
// from longest to shortest, and the loop asks for each at exactly its own width.
QFontMetrics Metrics() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    return QFontMetrics(f);
}

} // namespace

TEST(MinimizeName, ShortensStepByStepToTheWidth) {
    const QFontMetrics m = Metrics();
    // "/velquist" has no folder to replace, so it loses its slash at once without passing through
    // an ellipsis.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"/home/ana/Tools/velquist",
         {"/home/ana/Tools/velquist", "/.../ana/Tools/velquist", "/.../Tools/velquist",
          "/.../velquist", ".../velquist", "velquist"}},
        {"/velquist", {"/velquist", "velquist"}},
        {"Tools/bin/velquist",
         {"Tools/bin/velquist", ".../bin/velquist", ".../velquist", "velquist"}},
    };
    for (const auto& [path, steps] : cases) {
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const int width = m.horizontalAdvance(steps[i]);
            EXPECT_EQ(MinimizeName(path, m, width), steps[i]) << path.toStdString() << " " << i;
            // One pixel less is too narrow for this step: the next one is taken.
            if (i + 1 < steps.size()) {
                EXPECT_EQ(MinimizeName(path, m, width - 1), steps[i + 1]);
            }
        }
    }
}

TEST(MinimizeName, NeverShortensTheFileName) {
    const QFontMetrics m = Metrics();
    // The width limit gives way to the file name: 5 pixels cannot hold it, yet it is returned
    // whole.
    EXPECT_EQ(MinimizeName("/home/ana/a-rather-long-program-name", m, 5),
              "a-rather-long-program-name");
    EXPECT_EQ(MinimizeName("velquist", m, 1), "velquist");
    EXPECT_EQ(MinimizeName("", m, 1), "");
    EXPECT_EQ(MinimizeName("/home/ana/velquist", m, 316), "/home/ana/velquist");
}
