// Gathers the display controls' repaint requests while a batch is open and
// paints them when the outermost batch ends: one synchronous pass over each
// window, so one transfer to the screen, and no paint request posted to the
// event loop (every post wakes the loop once more). Without an open batch a
// request is posted as usual (QWidget::update).
//
// Thread: the GUI thread only. A window deleted within the batch is skipped.
#pragma once

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <utility>
#include <vector>

class TRepaintBatch {
public:
    TRepaintBatch() { ++depth; }
    ~TRepaintBatch();
    TRepaintBatch(const TRepaintBatch&) = delete;
    TRepaintBatch& operator=(const TRepaintBatch&) = delete;

    // Takes a request for Region of Widget (widget coordinates); false when
    // no batch is open.
    static bool Add(QWidget* Widget, const QRegion& Region);

private:
    struct TPending {
        QPointer<QWidget> Window;
        QRegion Region;                                              // window coordinates
        std::vector<std::pair<QPointer<QWidget>, QRegion>> Controls; // control coordinates
    };
    static void Paint(const TPending& Pending);
    static inline int depth = 0;
    static inline std::vector<TPending> pending;
};
