// TURLLink: the hover font swap and what a click does.
#include "about/URLLink.h"
#include "QtPrinters.h"

#include "UrlCatcher.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Hover is simulated by sending enter and leave events straight to the label, and clicks by QTest,
// so no window has to be shown. The label swaps between a normal and a focus font, and the tests
// read font() after each event. Clicks end either in a handler or in QDesktopServices, where
// UrlCatcher records the address. The catcher must therefore exist before a click that may open a
// link.
QFont Arial(int Pixels, bool Underline = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(Pixels);
    f.setUnderline(Underline);
    return f;
}

// sendEvent delivers at once, so the label has handled the event when this returns.
void Enter(QWidget* W) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), W->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(W, &e);
}

void Leave(QWidget* W) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(W, &e);
}

// A label whose normal and focus fonts differ only in the underline, which is enough to tell which
// one is active.
struct Link {
    Link() {
        label.setText(QStringLiteral("www.quenlor.example"));
        label.setGeometry(0, 0, 150, 20);
        label.setFont(Arial(12));
        label.SetFocusFont(Arial(12, true));
    }
    TURLLink label;
};

} // namespace

TEST(URLLink, SwapsToTheFocusFontWhileHovered) {
    Link l;
    QStringList calls;
    l.label.SetOnMouseEnter([&](QObject* s) {
        EXPECT_EQ(s, &l.label);
        // Notes the font in force at the moment of the call, which shows whether the swap came
        // before or after the handler.
        calls << (l.label.font().underline() ? "enter underlined" : "enter plain");
    });
    l.label.SetOnMouseLeave([&](QObject*) {
        calls << (l.label.font().underline() ? "leave underlined" : "leave plain");
    });
    Enter(&l.label);
    EXPECT_EQ(l.label.font(), Arial(12, true));
    Leave(&l.label);
    EXPECT_EQ(l.label.font(), Arial(12));
    // The events run after the swap.
    EXPECT_EQ(calls, QStringList({"enter underlined", "leave plain"}));
}

TEST(URLLink, FontChangesWhileHoveredFollowTheNormalAndFocusFonts) {
    Link l;
    Enter(&l.label);
    l.label.setFont(Arial(20)); // changed while over the control...
    Leave(&l.label);
    EXPECT_EQ(l.label.font(), Arial(12)); // ...undone by the saved normal font

    Enter(&l.label);
    l.label.SetFocusFont(Arial(14, true)); // takes effect at the next enter
    // Still the 12-pixel focus font from this enter; the new one is seen only after leaving and
    // entering again.
    EXPECT_EQ(l.label.font(), Arial(12, true));
    Leave(&l.label);
    Enter(&l.label);
    EXPECT_EQ(l.label.font(), Arial(14, true));
    Leave(&l.label);
    EXPECT_EQ(l.label.font(), Arial(12));
}

TEST(URLLink, OwnClickOpensTheLinkWholeThenTheSavedHandler) {
    UrlCatcher catcher;
    QStringList order;
    // A handler given to the constructor runs in addition to opening the link, unlike one set
    // later with SetOnClick, which takes its place.
    TURLLink label(nullptr, [&](QObject* s) {
        EXPECT_EQ(s, &label);
        // The count is taken when the handler runs, so "after 1 opened" proves that the link was
        // opened first.
        order << QStringLiteral("saved handler after %1 opened").arg(catcher.Opened.size());
    });
    label.setGeometry(0, 0, 150, 20);
    // 300 extra characters check that a long address arrives uncut.
    const QString link = QStringLiteral("https://www.quenlor.example/") + QString(300, u'a');
    label.SetLink(link);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(catcher.Opened, QStringList{link});
    EXPECT_EQ(order, QStringList{"saved handler after 1 opened"});
}

TEST(URLLink, ClickEdgeCases) {
    // Shared by all the blocks below, so the empty checks also cover the blocks before them, and
    // the final block looks at the last entry only.
    UrlCatcher catcher;
    {
        Link l; // no link, no handler: nothing happens
        QTest::mouseClick(&l.label, Qt::LeftButton);
        EXPECT_TRUE(catcher.Opened.isEmpty());
    }
    {
        Link l; // a handler set after construction replaces the own behaviour
        l.label.SetLink(QStringLiteral("http://www.quenlor.example/"));
        int runs = 0;
        l.label.SetOnClick([&](QObject* s) {
            EXPECT_EQ(s, &l.label);
            ++runs;
        });
        QTest::mouseClick(&l.label, Qt::LeftButton);
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(catcher.Opened.isEmpty());
    }
    {
        Link l; // only a left click that is released over the control counts
        l.label.SetLink(QStringLiteral("http://www.quenlor.example/"));
        QTest::mouseClick(&l.label, Qt::RightButton);
        QTest::mousePress(&l.label, Qt::LeftButton, {}, QPoint(5, 5));
        // x = 400 lies outside the 150-pixel-wide label, so this release must not complete the
        // click.
        QTest::mouseRelease(&l.label, Qt::LeftButton, {}, QPoint(400, 5));
        EXPECT_TRUE(catcher.Opened.isEmpty());
        QTest::mouseClick(&l.label, Qt::LeftButton);
        EXPECT_EQ(catcher.Opened, QStringList{"http://www.quenlor.example/"});
    }
    {
        Link l; // a file path goes to the desktop as a local file
        l.label.SetLink(QStringLiteral("/home/ana/readme.txt"));
        // Runs the click directly, without mouse events.
        l.label.Click();
        EXPECT_EQ(catcher.Opened.last(), "file:///home/ana/readme.txt");
    }
}

TEST(URLLink, AutoSizeFollowsTheText) {
    Link l;
    l.label.SetAutoSize(true);
    l.label.SetCaption(QStringLiteral("a"));
    const int narrow = l.label.width();
    l.label.SetCaption(QStringLiteral("www.quenlor.example"));
    EXPECT_GT(l.label.width(), narrow);
    // Growing is not enough: the width must equal the size hint for the new text.
    EXPECT_EQ(l.label.width(), l.label.sizeHint().width());
}
