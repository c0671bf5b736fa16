/*
 * Implements a label that reacts to the pointer like a link. Entering swaps in the focus font and
 * leaving restores the font saved on entry. A left press and release inside the label leads to
 * Click, which runs whichever handler is current.
 */
#include "about/URLLink.h"

#include "about/ShellOpen.h"

#include <QMouseEvent>

TURLLink::TURLLink(QWidget* Parent, TNotifyEvent ClickHandler)
    : QLabel(Parent), FSavedFont(font()), FSavedClick(std::move(ClickHandler)) {
    FOnClick = [this](QObject* Sender) { OwnClick(Sender); };
}

void TURLLink::SetFocusFont(const QFont& Value) {
    FFocusFont = Value;
}

void TURLLink::SetAutoSize(bool Value) {
    FAutoSize = Value;
    if (FAutoSize) adjustSize();
}

void TURLLink::SetCaption(const QString& Value) {
    setText(Value);
    if (FAutoSize) adjustSize();
}

void TURLLink::Click() {
    if (FOnClick) {
        // Calling a copy keeps the running function alive if the handler sets a new OnClick.
        const TNotifyEvent handler = FOnClick; // the handler may replace itself
        handler(this);
    }
}

void TURLLink::OwnClick(QObject* Sender) {
    if (!FLink.isEmpty()) ShellOpen(FLink);
    if (FSavedClick) FSavedClick(Sender);
}

void TURLLink::enterEvent(QEnterEvent* Event) {
    QLabel::enterEvent(Event);
    // Saved at each entry, so a font set since the last visit is the one restored.
    FSavedFont = font();
    setFont(FFocusFont);
    if (FOnMouseEnter) FOnMouseEnter(this);
}

void TURLLink::leaveEvent(QEvent* Event) {
    QLabel::leaveEvent(Event);
    setFont(FSavedFont);
    if (FOnMouseLeave) FOnMouseLeave(this);
}

void TURLLink::mousePressEvent(QMouseEvent* Event) {
    QLabel::mousePressEvent(Event);
    if (Event->button() == Qt::LeftButton) FPressed = true;
}

void TURLLink::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    // Dragging off the label before letting go cancels the click.
    const bool clicked = FPressed && Event->button() == Qt::LeftButton &&
                         rect().contains(Event->position().toPoint());
    FPressed = false;
    if (clicked) Click();
}

void TURLLink::changeEvent(QEvent* Event) {
    QLabel::changeEvent(Event);
    // The hover font can change the text's size, so the label is fitted again.
    if (Event->type() == QEvent::FontChange && FAutoSize) adjustSize();
}
