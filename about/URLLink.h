// TURLLink: a label that behaves as a web link. While the pointer is over it,
// it shows its text in FocusFont; a click opens Link with the desktop.
//
// Click handling: the handler set at construction is kept as the saved click
// handler and the control's own behaviour becomes its OnClick: open Link when
// it is not empty, then call the saved handler. Setting OnClick afterwards (as
// the about box does) replaces that behaviour: a click then runs only the new
// handler and opens nothing.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <functional>

class TURLLink : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QFont FocusFont READ FocusFont WRITE SetFocusFont)
    Q_PROPERTY(QString Link READ Link WRITE SetLink)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TURLLink(QWidget* Parent = nullptr, TNotifyEvent ClickHandler = {});

    const QFont& FocusFont() const { return FFocusFont; }
    // Copies the attributes of the given font.
    void SetFocusFont(const QFont& Value);

    const QString& Link() const { return FLink; }
    void SetLink(const QString& Value) { FLink = Value; }

    // Whether the control sizes itself to its text (and font).
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    // Sets the text, resizing the control to it when AutoSize is set.
    void SetCaption(const QString& Value);
    QString Caption() const { return text(); }

    const TNotifyEvent& OnClick() const { return FOnClick; }
    void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }
    void SetOnMouseEnter(TNotifyEvent Value) { FOnMouseEnter = std::move(Value); }
    void SetOnMouseLeave(TNotifyEvent Value) { FOnMouseLeave = std::move(Value); }

    // What a click does: runs OnClick when set.
    void Click();

protected:
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void OwnClick(QObject* Sender);

    QFont FFocusFont;
    QFont FSavedFont;
    QString FLink;
    bool FAutoSize = false;
    bool FPressed = false;
    TNotifyEvent FSavedClick;
    TNotifyEvent FOnClick;
    TNotifyEvent FOnMouseEnter;
    TNotifyEvent FOnMouseLeave;
};
