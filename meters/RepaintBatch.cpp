#include "meters/RepaintBatch.h"

#include <QBackingStore>
#include <QWindow>

#include <algorithm>

TRepaintBatch::~TRepaintBatch() {
    if (--depth > 0) return;
    std::vector<TPending> due;
    due.swap(pending);
    for (const TPending& p : due) Paint(p);
}

// Paints the controls straight into their window's backing store and sends
// the region to the screen. A window that is not on the screen gets the
// requests posted instead.
void TRepaintBatch::Paint(const TPending& Pending) {
    QWidget* window = Pending.Window;
    if (!window) return;
    QBackingStore* store = window->backingStore();
    QWindow* handle = window->windowHandle();
    if (!store || !handle || !handle->isExposed() || store->size() != window->size()) {
        for (const auto& [control, region] : Pending.Controls)
            if (control) control->update(region);
        return;
    }
    store->beginPaint(Pending.Region);
    for (const auto& [control, region] : Pending.Controls)
        if (control)
            control->render(store->paintDevice(), control->mapTo(window, QPoint()), region, {});
    store->endPaint();
    store->flush(Pending.Region, handle);
}

bool TRepaintBatch::Add(QWidget* Widget, const QRegion& Region) {
    if (depth == 0) return false;
    // As update() does: nothing for a hidden control or one not updating.
    if (!Widget->isVisible() || !Widget->updatesEnabled()) return true;
    QWidget* window = Widget->window();
    const QRegion r = Region & Widget->rect();
    auto it = std::find_if(pending.begin(), pending.end(),
                           [window](const TPending& p) { return p.Window == window; });
    if (it == pending.end()) it = pending.insert(pending.end(), {window, {}, {}});
    it->Region += r.translated(Widget->mapTo(window, QPoint()));
    it->Controls.push_back({Widget, r});
    return true;
}
