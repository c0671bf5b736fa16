/*
 * Builds the about box in code at fixed pixel positions and handles its buttons and link. The
 * constructor creates the controls as children of the form, which thereby owns them, and leaves
 * the texts empty for the caller to fill. Showing the box centres it first and then applies the
 * update setting and the focus. Clicks either close the box, open the link's caption in the
 * desktop's browser, or leave as a signal that carries the form and the program file.
 */
#include "about/AboutDlg.h"

#include "about/AboutPictures.h"
#include "about/ShellOpen.h"
#include "about/URLLink.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// Sizes are in pixels, not points, so that the text keeps to the fixed label rectangles at any
// font resolution.
QFont PixelFont(const QString& Family, int PixelSize, bool Bold = false) {
    QFont f(Family);
    f.setPixelSize(PixelSize);
    f.setBold(Bold);
    return f;
}

QLabel* MakeLabel(QWidget* Parent, int Left, int Top, int Width, int Height,
                  const QFont* Font = nullptr) {
    auto* label = new QLabel(Parent);
    label->setGeometry(Left, Top, Width, Height);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps QLabel from reading markup into strings that come from the program file.
    label->setTextFormat(Qt::PlainText);
    if (Font) label->setFont(*Font);
    return label;
}

} // namespace

TAbout::TAbout(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("A Propos"));
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(410, 280);

    // Created first, so that the banner lies beneath the sibling controls made after it.
    Image2 = new QLabel(this);
    Image2->setPixmap(QPixmap::fromImage(AboutBanner()));
    Image2->move(0, 0);
    Image2->resize(Image2->pixmap().size()); // sizes itself to the picture
    Image1 = MakeLabel(this, 16, 16, 32, 32);

    const QFont trebuchet = PixelFont(QStringLiteral("Trebuchet MS"), 19, true);
    const QFont haettenschweiler = PixelFont(QStringLiteral("Haettenschweiler"), 48, true);
    const QFont arial13 = PixelFont(QStringLiteral("Arial"), 13);
    const QFont arial12 = PixelFont(QStringLiteral("Arial"), 12);
    Label1 = MakeLabel(this, 80, 1, 326, 24, &trebuchet);
    Label2 = MakeLabel(this, 80, 17, 326, 59, &haettenschweiler);
    Label3 = MakeLabel(this, 80, 88, 326, 16, &arial13);
    Label4 = MakeLabel(this, 80, 104, 326, 16, &arial13);
    Label5 = MakeLabel(this, 80, 120, 326, 15, &arial12);
    Label6 = MakeLabel(this, 80, 136, 326, 15, &arial12);
    Label8 = MakeLabel(this, 80, 152, 326, 15, &arial12);
    Label9 = MakeLabel(this, 80, 168, 326, 15, &arial12);
    // No font is passed here, so this label and Label10 take the form's own 11 pixel font.
    Label7 = MakeLabel(this, 80, 190, 326, 15);
    Label10 = MakeLabel(this, 80, 205, 326, 15);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(80, 223, 326, 3);

    Image3 = MakeLabel(this, 80, 230, 16, 16);
    Image3->setPixmap(QPixmap::fromImage(AboutSmallLogo()));

    URLLink1 = new TURLLink(this);
    URLLink1->setObjectName(QStringLiteral("URLLink1"));
    URLLink1->setGeometry(100, 230, 68, 15);
    URLLink1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    URLLink1->setTextFormat(Qt::PlainText);
    URLLink1->setFont(arial12);
    QPalette blue = URLLink1->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    URLLink1->setPalette(blue);
    // Starts from the normal font, so that only the underline changes under the pointer.
    QFont hover = arial12;
    hover.setUnderline(true);
    URLLink1->SetFocusFont(hover);
    URLLink1->setCursor(Qt::PointingHandCursor);
    URLLink1->SetAutoSize(true);
    // Replaces the link's built-in click behaviour: the address comes from the caption, not from
    // its Link property.
    URLLink1->SetOnClick([this](QObject*) { URLLink1Click(); });

    UpdateButton = new QPushButton(QStringLiteral("Internet Update"), this);
    UpdateButton->setGeometry(80, 250, 155, 25);
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setGeometry(330, 250, 75, 25);
    Button1->setDefault(true);

    connect(UpdateButton, &QPushButton::clicked, this, &TAbout::UpdateButtonClick);
    connect(Button1, &QPushButton::clicked, this, &TAbout::Button1Click);
}

void TAbout::setVisible(bool Visible) {
    if (Visible && !isVisible()) {
        // Placed before the base class shows the window. On a free area of 1920 x 1080 at the
        // origin the centres are (959, 539) and (204, 139), so the form moves to (755, 400).
        if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    QDialog::setVisible(Visible);
}

void TAbout::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FormShow();
}

// Runs at each show event, so a change of CanUpdate while the box is open takes effect only when
// it is next shown.
void TAbout::FormShow() {
    UpdateButton->setVisible(FCanUpdate);
    Button1->setFocus();
}

void TAbout::Button1Click() {
    // Ends the modal exec that OpenDlg started.
    accept();
}

void TAbout::URLLink1Click() {
    ShellOpen(QStringLiteral("http://") + URLLink1->Caption() + u'/');
}

void TAbout::UpdateButtonClick() {
    emit InternetUpdateRequested(this, FProgramFile);
}
